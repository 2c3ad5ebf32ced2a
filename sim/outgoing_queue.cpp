/*
 * Keeps transmissions sorted by start time and gives out the bytes of the first as they fall due.
 * A caller sends what due() returns and reports it to written(), which counts it and removes the
 * transmission when it is complete.
 */
#include "sim/outgoing_queue.h"

#include <algorithm>

namespace orvell::sim {

void OutgoingQueue::push(Bytes bytes, Clock::time_point start, Clock::duration characterTime) {
    auto place = std::find_if(queue_.begin(), queue_.end(),
                              [&](const Transmission& queued) { return queued.start > start; });
    // The head's sent count is an index into its bytes, so once begun it must stay in front, even
    // of an earlier start.
    if (place == queue_.begin() && !queue_.empty() && queue_.front().sent > 0) {
        ++place;
    }
    queue_.insert(place, Transmission{std::move(bytes), start, characterTime});
}

std::optional<Clock::time_point> OutgoingQueue::nextDue() const {
    if (queue_.empty()) {
        return std::nullopt;
    }
    const Transmission& head = queue_.front();
    return head.start + head.characterTime * static_cast<Clock::rep>(head.sent);
}

std::span<const std::uint8_t> OutgoingQueue::due(Clock::time_point now) const {
    if (queue_.empty() || now < queue_.front().start) {
        return {};
    }
    const Transmission& head = queue_.front();
    std::size_t dueCount = head.bytes.size();
    if (head.characterTime > Clock::duration::zero()) {
        const auto elapsedCharacters =
            static_cast<std::size_t>((now - head.start) / head.characterTime);
        // The first byte is due at the start itself, hence the 1: after 2.5 character times 3
        // bytes are due.
        dueCount = std::min(dueCount, elapsedCharacters + 1);
    }
    if (dueCount <= head.sent) {
        return {};
    }
    return std::span<const std::uint8_t>(head.bytes).subspan(head.sent, dueCount - head.sent);
}

std::optional<Bytes> OutgoingQueue::written(std::size_t count, Clock::time_point now) {
    // The queue must not be empty here.
    Transmission& head = queue_.front();
    head.sent += count;
    if (head.sent < head.bytes.size()) {
        return std::nullopt;
    }
    Bytes sent = std::move(queue_.front().bytes);
    queue_.pop_front();
    if (!queue_.empty()) {
        // Without this, an overdue transmission would send its late bytes in one burst.
        queue_.front().start = std::max(queue_.front().start, now);
    }
    return sent;
}

}  // namespace orvell::sim
