#pragma once

#include <QWidget>

#include "win/message_inbox.h"

class ComboBox;

// The measurement parameters page (template 132): live monitoring of one
// instrument's primary value, and the list of the slave addresses found. It
// lives hidden in the main window's page area until the navigation shows it.
class CPageConfig final : public QWidget {
  public:
    explicit CPageConfig(QWidget* pageArea);

    ComboBox& slaveList() const { return *slaveList_; }

    // Where the refresh message 1026 is posted.
    MessageTarget& messageTarget() { return inbox_; }

  private:
    void DoDataExchange();

    ComboBox* slaveList_ = nullptr;
    MessageInbox inbox_;
};
