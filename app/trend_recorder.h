#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "trend/trend_history.h"

class QWidget;

// The main window's side of the trend page: it records every value the window
// shows (the monitored instrument's and the bus table's) and every poll of a
// value that went unanswered, and makes the page when it is first shown,
// loading the page's module then. UI thread only.
class TrendRecorder {
  public:
    // A poll of the value of `address` went out. The one before it, if no
    // value came for it, went unanswered and is recorded so, at its time.
    void pollSent(std::uint8_t address);
    // The value of `address` as shown; a text that is no number records a
    // reading without a value.
    void recordValue(std::uint8_t address, const std::string& text);

    const orvell::TrendHistory& history() const { return history_; }
    // The page, made in `pageArea` the first time; null when its module cannot
    // be loaded, and `error` then says why.
    QWidget* page(QWidget* pageArea, QString& error);

  private:
    orvell::TrendHistory history_;
    // By address: when its last poll went out, while no value has come for it.
    std::array<std::optional<std::int64_t>, 256> pollOut_{};
    QWidget* page_ = nullptr;
};
