#pragma once

#include <cstdint>
#include <string>

#include <QString>

#include "trend/trend_history.h"

class QWidget;

// The main window's side of the trend page: it records every value the window
// shows (the monitored instrument's and the bus table's) and each instrument
// shown empty for not answering, and makes the page when it is first shown,
// loading the page's module then. UI thread only.
class TrendRecorder {
  public:
    // `text` is the value as shown; a text that is no number records nothing.
    void recordValue(std::uint8_t address, const std::string& text);
    void recordUnanswered(std::uint8_t address);

    const orvell::TrendHistory& history() const { return history_; }
    // The page, made in `pageArea` the first time; null when its module cannot
    // be loaded, and `error` then says why.
    QWidget* page(QWidget* pageArea, QString& error);

  private:
    orvell::TrendHistory history_;
    QWidget* page_ = nullptr;
};
