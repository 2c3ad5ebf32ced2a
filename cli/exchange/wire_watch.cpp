#include "cli/exchange/wire_watch.h"

namespace orvell::cli {

void WireWatch::sent(std::span<const std::uint8_t> bytes) {
    const Clock::time_point now = Clock::now();
    {
        const std::lock_guard guard(lock_);
        ++sent_;
        lastSent_ = now;
        if (keep_) {
            events_.push_back({now, true, Frame(bytes.begin(), bytes.end()), {}});
        }
    }
    sentOne_.notify_all();
}

void WireWatch::received(std::span<const std::uint8_t> bytes) {
    const Clock::time_point now = Clock::now();
    const std::lock_guard guard(lock_);
    if (keep_) {
        events_.push_back({now, false, Frame(bytes.begin(), bytes.end()), {}});
    }
}

// What the port says of a frame it dropped follows that frame's receipt at once.
void WireWatch::told(const std::string& what) {
    const Clock::time_point now = Clock::now();
    const std::lock_guard guard(lock_);
    if (!keep_) {
        return;
    }
    if (what.ends_with(": dropped") && !events_.empty() && !events_.back().sent &&
        !events_.back().bytes.empty() && events_.back().told.empty()) {
        events_.back().told = what;
        return;
    }
    events_.push_back({now, false, {}, what});
}

std::uint64_t WireWatch::sentCount() const {
    const std::lock_guard guard(lock_);
    return sent_;
}

std::optional<WireWatch::Clock::time_point> WireWatch::waitForSend(std::uint64_t count,
                                                                   Clock::time_point deadline) {
    std::unique_lock guard(lock_);
    if (!sentOne_.wait_until(guard, deadline, [&] { return sent_ > count; })) {
        return std::nullopt;
    }
    return lastSent_;
}

std::vector<WireWatch::Event> WireWatch::takeUntil(Clock::time_point until) {
    const std::lock_guard guard(lock_);
    std::vector<Event> taken;
    while (!events_.empty() && events_.front().at <= until) {
        taken.push_back(std::move(events_.front()));
        events_.pop_front();
    }
    return taken;
}

}  // namespace orvell::cli
