#pragma once

#include <QWidget>

#include "win/message_inbox.h"

class ListView;

// The bus acquisition page (template 133): one table with the address and the
// live value of every instrument found, three instruments a row. The main
// window sets the table up; the navigation rebuilds it each time it shows the
// page.
class CPageExConf final : public QWidget {
  public:
    explicit CPageExConf(QWidget* pageArea);

    ListView& busList() const { return *busList_; }

    // Where the refresh message 1029 is posted.
    MessageTarget& messageTarget() { return inbox_; }

  private:
    void DoDataExchange();

    ListView* busList_ = nullptr;
    MessageInbox inbox_;
};
