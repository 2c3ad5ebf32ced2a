#pragma once

#include <QWidget>

#include "win/message_inbox.h"

class ComboBox;
class QProgressBar;

// The communication settings page (template 130): the bus address search, the
// target slave address, the address change, and the instrument's parity and
// baud rate. It lives hidden in the main window's page area until the
// navigation shows it; the main window fills its lists.
class CPageCOM final : public QWidget {
  public:
    explicit CPageCOM(QWidget* pageArea);

    ComboBox& parityList() const { return *parityList_; }
    ComboBox& baudList() const { return *baudList_; }
    ComboBox& addressList() const { return *addressList_; }
    QProgressBar& searchProgress() const { return *searchProgress_; }

    // Where the refresh message 1025 is posted.
    MessageTarget& messageTarget() { return inbox_; }

  private:
    void DoDataExchange();

    ComboBox* parityList_ = nullptr;
    ComboBox* baudList_ = nullptr;
    ComboBox* addressList_ = nullptr;
    QProgressBar* searchProgress_ = nullptr;
    MessageInbox inbox_;
};
