/*
 * Records the frames crossing a TCP port and lets a command wait for its own request to leave. The
 * port's callbacks stamp the time and store under one lock; a send also wakes waitForSend. A
 * caller takes sentCount before writing its request and passes that number to waitForSend, so that
 * an identical earlier frame is not matched. Trace events go to a separate queue that takeUntil
 * empties, and only when keeping is on.
 */
#include "cli/exchange/wire_watch.h"

#include <algorithm>

#include "modbus/mbap.h"

namespace orvell::cli {

namespace {

// Frames sent that are kept to be matched with the requests waiting for them:
// one is written at a time, so a few cover any that wait in the port.
constexpr std::size_t kRecentSends = 8;
constexpr std::size_t kCrcBytes = 2;

}  // namespace

void WireWatch::sent(std::span<const std::uint8_t> bytes) {
    // Stamped before the lock is taken, so that waiting for it does not make the frame look later.
    const Clock::time_point now = Clock::now();
    {
        const std::lock_guard guard(lock_);
        ++sent_;
        // Starts one byte before the header's end to keep the unit id, which makes the body
        // comparable with an RTU frame less its CRC. A frame too short for that is still counted,
        // with an empty body.
        const auto body = bytes.size() > kMbapHeaderLength - 1
                              ? bytes.subspan(kMbapHeaderLength - 1)
                              : std::span<const std::uint8_t>();
        recent_.push_back({sent_, now, Frame(body.begin(), body.end())});
        // The ninth send pushes out the first; a request pushed out can no longer be found by
        // waitForSend.
        if (recent_.size() > kRecentSends) {
            recent_.pop_front();
        }
        if (keep_) {
            events_.push_back({now, true, Frame(bytes.begin(), bytes.end()), {}});
        }
    }
    // Notified after the lock is released, so the woken thread does not run straight into it.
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
    // The text joins the last event only if that is a received frame with bytes and no text yet;
    // otherwise it becomes an event of its own.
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

std::optional<WireWatch::Clock::time_point> WireWatch::waitForSend(
    std::uint64_t count, std::span<const std::uint8_t> request, Clock::time_point deadline) {
    // The min keeps the subtraction from wrapping for a request shorter than two bytes.
    const auto body = request.first(request.size() - std::min(request.size(), kCrcBytes));
    std::unique_lock guard(lock_);
    std::optional<Clock::time_point> left;
    // The condition is tested before sleeping, so a frame that left before this call is found.
    // With a count of 5, an equal frame numbered 5 is passed over and number 6 matches.
    sentOne_.wait_until(guard, deadline, [&] {
        const auto found = std::find_if(recent_.begin(), recent_.end(), [&](const Sent& sent) {
            return sent.number > count && std::ranges::equal(sent.body, body);
        });
        if (found != recent_.end()) {
            left = found->at;
        }
        return left.has_value();
    });
    return left;
}

std::vector<WireWatch::Event> WireWatch::takeUntil(Clock::time_point until) {
    const std::lock_guard guard(lock_);
    std::vector<Event> taken;
    // Stops at the first event later than `until`, which stays queued for the next call; one
    // exactly at `until` is taken.
    while (!events_.empty() && events_.front().at <= until) {
        taken.push_back(std::move(events_.front()));
        events_.pop_front();
    }
    return taken;
}

}  // namespace orvell::cli
