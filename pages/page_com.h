#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QWidget>

#include "win/message_inbox.h"

class CnComm;
class ComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace orvell {
struct OperatingState;
}

// The communication settings page (template 130): the bus address search, the
// target slave address, the address change, and the instrument's parity and
// baud rate. It lives hidden in the main window's page area until the
// navigation shows it; the main window fills its lists. Its requests go to
// the target slave address; the worker judges the replies.
class CPageCOM final : public QWidget {
  public:
    CPageCOM(QWidget* pageArea, orvell::OperatingState& state, CnComm& comm);

    // The measurement page's slave list, which a new search empties.
    void linkSlaveList(ComboBox& slaveList) { slaveList_ = &slaveList; }

    ComboBox& parityList() const { return *parityList_; }
    ComboBox& baudList() const { return *baudList_; }
    ComboBox& addressList() const { return *addressList_; }
    QProgressBar& searchProgress() const { return *searchProgress_; }
    QPushButton& searchButton() const { return *searchButton_; }

    // Where the refresh message 1025 is posted.
    MessageTarget& messageTarget() { return inbox_; }

  private:
    void DoDataExchange();
    void connectMessageMap();

    void OnBnClickedRead();
    void OnBnClickedWrite();
    void OnBnClickedModify();
    void OnSelchangeAddress();
    void OnEditchangeAddress();
    void OnBnClickedSearch();
    void OnBnClickedAbort();

    // Why a request is refused now: a search runs or monitoring is on; null when free.
    const char* busyText() const;
    // Refuses a request while a search runs or monitoring is on; true when refused.
    bool busy();
    // The slave address the address list shows, or a box when it shows none.
    std::optional<std::uint8_t> shownAddress();
    void send(const std::vector<std::uint8_t>& frame);

    orvell::OperatingState& state_;
    CnComm& comm_;
    ComboBox* slaveList_ = nullptr;

    ComboBox* parityList_ = nullptr;
    ComboBox* baudList_ = nullptr;
    ComboBox* addressList_ = nullptr;
    QProgressBar* searchProgress_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QLineEdit* newAddressEdit_ = nullptr;
    MessageInbox inbox_;
};
