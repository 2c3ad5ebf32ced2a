#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <QBasicTimer>
#include <QDialog>
#include <QIcon>

#include "app/port_selection.h"
#include "app/timing.h"
#include "app/trend_recorder.h"
#include "app/worker.h"
#include "modbus/poll_tick.h"
#include "serial/cn_comm.h"
#include "state/operating_state.h"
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
// window is ready once it is constructed; exec() runs it modally. It also
// carries out, on the UI thread, what the worker shows.
class COrvellModbusConfigDlg final : public QDialog, private orvell::WorkerView {
  public:
    explicit COrvellModbusConfigDlg(const orvell::Timing& timing = {}, QWidget* parent = nullptr);
    ~COrvellModbusConfigDlg() override;

    // Ends the dialog once the worker has stopped.
    void done(int result) override;

    QTreeWidget& functionTree() const { return *tree_; }
    CPageCOM& pageCom() const { return *pageCom_; }
    CPageConfig& pageConfig() const { return *pageConfig_; }
    // The bus acquisition page, made when it is first shown or asked for (on
    // the UI thread).
    CPageExConf& pageExConf() const;
    // The trend page once it has been shown, else null; what it plots.
    QWidget* pageTrend() const { return pageTrend_; }
    const orvell::TrendHistory& trendHistory() const { return trend_.history(); }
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
    void createPages();
    void hideBusPage();
    void fillLists();

    void onMessage(const WindowMessage& message);
    void OnSelchangedTree();
    void rebuildBusList();
    void showTrendPage();
    void hideTrendPage();
    // The instrument whose value the bus table shows in `cell`.
    std::uint8_t busCellAddress(const orvell::BusCell& cell) const;
    void OnTimer(int id);
    void sendPoll(const orvell::PollRequest& request);

    // Stops the worker: clears its run flag, refuses its calls into the UI
    // thread, closes the boxes it may wait on, and waits while serving the UI
    // thread for up to `patience`. False when the worker still runs, which
    // happens when this is called from inside the worker's own message box.
    bool stopWorker(std::chrono::milliseconds patience);

    // What the worker shows (orvell::WorkerView), on the UI thread.
    void applyDispatch(const orvell::DispatchResult& result) override;
    void addFoundAddress(int position, std::uint8_t address) override;
    void setSearchProgress(int percent) override;
    void setSearchButtonText(const std::string& text) override;
    void showWorkerBox(const std::string& text) override;
    void postRefresh(int message) override;

    const orvell::Timing timing_;

    QIcon icon_;
    QTreeWidget* tree_ = nullptr;
    CPageCOM* pageCom_ = nullptr;
    CPageConfig* pageConfig_ = nullptr;
    // Null until the bus acquisition page is made; the worker reads it to post
    // the page's refresh message.
    mutable std::atomic<CPageExConf*> pageExConf_ = nullptr;
    QWidget* pageTrend_ = nullptr;  // made when first shown
    // Takes the notifications the port's watcher posts, so it outlives the port.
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
    // Bytes the receive notification has handed over so far; a poll after which
    // none came went unanswered whatever was sent meanwhile.
    std::uint64_t bytesReceived_ = 0;
    TrendRecorder trend_;
    // Last member: it runs on the state above and stops before any of it goes.
    std::optional<orvell::Worker> worker_;
};
