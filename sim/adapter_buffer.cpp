/*
 * Queues line bytes as bursts, each stamped with the time it is due. Asking for the handed-over
 * bytes moves the due bursts, oldest first, to the end of one buffer. They stay there until
 * reported written or dropped, so a partial write loses nothing.
 */
#include "sim/adapter_buffer.h"

namespace orvell::sim {

void AdapterBuffer::push(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    if (bytes.empty()) {
        return;
    }
    // The first tick after `now`: a byte that comes right at a tick waits for the next.
    const Clock::time_point handover =
        period_ > Clock::duration::zero()
            ? Clock::time_point{} + (now.time_since_epoch() / period_ + 1) * period_
            : now;
    // Bytes due at the same tick share one burst: with a 16 ms period, pushes at 33 and 40 ms both
    // go out at 48.
    if (held_.empty() || held_.back().handover != handover) {
        held_.push_back({{}, handover});
    }
    held_.back().bytes.insert(held_.back().bytes.end(), bytes.begin(), bytes.end());
}

std::optional<Clock::time_point> AdapterBuffer::nextHandover() const {
    if (held_.empty()) {
        return std::nullopt;
    }
    return held_.front().handover;
}

std::span<const std::uint8_t> AdapterBuffer::handedOver(Clock::time_point now) {
    while (!held_.empty() && held_.front().handover <= now) {
        const Bytes& bytes = held_.front().bytes;
        handedOver_.insert(handedOver_.end(), bytes.begin(), bytes.end());
        held_.pop_front();
    }
    return handedOver_;
}

void AdapterBuffer::written(std::size_t count) {
    handedOver_.erase(handedOver_.begin(),
                      handedOver_.begin() + static_cast<std::ptrdiff_t>(count));
}

void AdapterBuffer::dropHandedOver() {
    handedOver_.clear();
}

}  // namespace orvell::sim
