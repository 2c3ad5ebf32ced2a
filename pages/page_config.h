#pragma once

#include <QWidget>

#include "win/message_inbox.h"

class ComboBox;
class QLineEdit;

namespace orvell {
struct OperatingState;
}

// The measurement parameters page (template 132): live monitoring of one
// instrument's primary value, and the list of the slave addresses found. It
// lives hidden in the main window's page area until the navigation shows it.
// The page sends nothing itself: the monitor timer polls while monitoring is
// on, and the worker shows the value.
class CPageConfig final : public QWidget {
  public:
    // `targetList` is the communication page's address list, which shows the
    // target slave address.
    CPageConfig(QWidget* pageArea, orvell::OperatingState& state, ComboBox& targetList);

    ComboBox& slaveList() const { return *slaveList_; }
    QLineEdit& primaryValue() const { return *primaryValue_; }

    // Where the refresh message 1026 is posted.
    MessageTarget& messageTarget() { return inbox_; }

  private:
    void DoDataExchange();
    void connectMessageMap();

    void OnBnClickedStart();
    void OnBnClickedStop();
    void OnSelchangeSlave();

    orvell::OperatingState& state_;
    ComboBox& targetList_;
    ComboBox* slaveList_ = nullptr;
    QLineEdit* primaryValue_ = nullptr;
    MessageInbox inbox_;
};
