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

// The bytes on their way from the line to the master, as the master's adapter hands them over:
// at once, or held and handed over in bursts, at every multiple of `period` on the monotonic
// clock, as the latency timer of common USB adapters does (16 ms by default). A frame may then
// arrive cut anywhere, and two frames may arrive together.
class AdapterBuffer {
  public:
    // No period: every byte is handed over as it comes off the line.
    explicit AdapterBuffer(Clock::duration period = Clock::duration::zero()) : period_(period) {}

    // Bytes that came off the line at `now`.
    void push(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // When held bytes are next handed over, if any are held.
    std::optional<Clock::time_point> nextHandover() const;
    // The bytes handed over by `now` and not yet written to the master.
    std::span<const std::uint8_t> handedOver(Clock::time_point now);
    // Marks `count` handed-over bytes written.
    void written(std::size_t count);
    // The master's end takes no more: what was handed over is lost.
    void dropHandedOver();

  private:
    struct Held {
        Bytes bytes;
        Clock::time_point handover;
    };

    Clock::duration period_;
    std::deque<Held> held_;
    Bytes handedOver_;
};

}  // namespace orvell::sim
