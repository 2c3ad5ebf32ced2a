#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "modbus/poll_tick.h"
#include "trend/trend_history.h"

class QWidget;

// The main window's side of the trend page: it records every value the window
// shows (the monitored instrument's and the bus table's) and every poll of a
// value that went unanswered, and makes the page when it is first shown,
// loading the page's module then. UI thread only.
class TrendRecorder {
  public:
    // A poll timer sends `request` while the newest request is `pending`
    // and `received` bytes have come from the line so far. The value poll
    // sent before it, if its value has not come, went unanswered and is
    // recorded so, at its time; unless another request took its place
    // (only the newest is judged) and bytes did come since: then its answer
    // may have been judged against that one, and it counts neither way.
    void requestSent(const orvell::PollRequest& request, orvell::RequestCode pending,
                     std::uint64_t received);
    // The value of `address` as shown; a text that is no number records a
    // reading without a value.
    void recordValue(std::uint8_t address, const std::string& text);

    const orvell::TrendHistory& history() const { return history_; }
    // The page, made in `pageArea` the first time; null when its module cannot
    // be loaded, and `error` then says why.
    QWidget* page(QWidget* pageArea, QString& error);

  private:
    orvell::TrendHistory history_;
    // The last value poll sent, until its value comes.
    struct PollOut {
        std::uint8_t address = 0;
        orvell::RequestCode code{};
        std::int64_t timeMs = 0;
        std::uint64_t received = 0;
    };
    std::optional<PollOut> pollOut_;
    QWidget* page_ = nullptr;
};
