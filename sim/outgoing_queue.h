#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "sim/frame_cutter.h"
#include "sim/rtu_frame.h"

namespace orvell::sim {

// The transmissions waiting for the line, one at a time, in the order they are due. Paced
// transmissions let each byte go one character time after the one before; others go at once.
class OutgoingQueue {
  public:
    // A transmission due at `start`; a zero `characterTime` sends it unpaced. It queues behind
    // every transmission due no later, and never overtakes one already under way.
    void push(Bytes bytes, Clock::time_point start, Clock::duration characterTime);
    // When the next byte is due, if anything waits.
    std::optional<Clock::time_point> nextDue() const;
    // The bytes of the head transmission that are due at `now` and not yet written.
    std::span<const std::uint8_t> due(Clock::time_point now) const;
    // Marks `count` due bytes written. Returns the head transmission once its last byte is
    // written; the next one then starts no earlier than `now`.
    std::optional<Bytes> written(std::size_t count, Clock::time_point now);

  private:
    struct Transmission {
        Bytes bytes;
        Clock::time_point start;
        Clock::duration characterTime;
        std::size_t sent = 0;
    };

    std::deque<Transmission> queue_;
};

}  // namespace orvell::sim
