#pragma once

#include <optional>

#include <QBasicTimer>
#include <QDialog>
#include <QIcon>

#include "app/operating_state.h"
#include "app/port_selection.h"
#include "serial/cn_comm.h"
#include "win/message_inbox.h"
#include "win/ui_call.h"

class CPageCOM;
class CPageConfig;
class CPageExConf;
class ComboBox;
class QTreeWidget;

// The main window (template 102): banner, function tree, page area with the
// three instrument pages, and the port settings group. It owns everything the
// program has: the pages, the serial port and the operating state. The whole
// window is ready once it is constructed; exec() runs it modally.
class COrvellModbusConfigDlg final : public QDialog {
  public:
    explicit COrvellModbusConfigDlg(QWidget* parent = nullptr);
    ~COrvellModbusConfigDlg() override;

    QTreeWidget& functionTree() const { return *tree_; }
    CPageCOM& pageCom() const { return *pageCom_; }
    CPageConfig& pageConfig() const { return *pageConfig_; }
    CPageExConf& pageExConf() const { return *pageExConf_; }
    ComboBox& baudList() const { return *baudList_; }
    ComboBox& parityList() const { return *parityList_; }
    orvell::OperatingState& state() { return state_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    void OnInitDialog();
    void DoDataExchange();
    void connectMessageMap();
    void insertTreeItems();
    void setUpBusList();
    void fillLists();

    void onMessage(const WindowMessage& message);
    void OnSelchangedTree();
    void rebuildBusList();
    void OnTimer(int id);

    QIcon icon_;
    QTreeWidget* tree_ = nullptr;
    CPageCOM* pageCom_ = nullptr;
    CPageConfig* pageConfig_ = nullptr;
    CPageExConf* pageExConf_ = nullptr;
    // Takes the receive notification the port's watcher posts, so it outlives the port.
    MessageInbox inbox_;
    CnComm comm_;
    ComboBox* baudList_ = nullptr;
    ComboBox* parityList_ = nullptr;
    orvell::OperatingState state_;
    // The worker's calls into the UI thread.
    UiCaller uiCaller_;
    std::optional<PortSelection> portSelection_;
    QBasicTimer acquisitionTimer_;  // timer 1
    QBasicTimer monitorTimer_;      // timer 2
};
