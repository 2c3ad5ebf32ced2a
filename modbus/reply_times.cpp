/*
 * Keeps reply times as a sorted histogram: add counts each time on its step, median walks the
 * steps through nth, and the worst time is held exactly.
 */
#include "modbus/reply_times.h"

#include <algorithm>

namespace orvell {

void ReplyTimes::add(std::chrono::microseconds time) {
    // Dividing two durations gives a whole number: 27 µs falls on step 2, which nth reads back as
    // 20 µs.
    ++steps_[time / kStep];
    worst_ = std::max(worst_, time);
    ++count_;
}

std::optional<std::chrono::microseconds> ReplyTimes::median() const {
    if (count_ == 0) {
        return std::nullopt;
    }
    if (count_ % 2 == 1) {
        return nth(count_ / 2);
    }
    return (nth(count_ / 2 - 1) + nth(count_ / 2)) / 2;
}

std::optional<std::chrono::microseconds> ReplyTimes::worst() const {
    if (count_ == 0) {
        return std::nullopt;
    }
    return worst_;
}

std::chrono::microseconds ReplyTimes::nth(std::size_t k) const {
    std::size_t below = 0;
    for (const auto& [step, times] : steps_) {
        below += times;
        if (k < below) {
            return step * kStep;
        }
    }
    return worst_;
}

}  // namespace orvell
