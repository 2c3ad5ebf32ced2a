#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "modbus/frame_gap.h"
#include "modbus/frame_test.h"

namespace orvell {

// The tool's receive buffer: a 256-byte ring with 8-bit write and read
// positions and the reply-ready flag, all under the receive-buffer lock.
// The UI thread appends batches of received bytes and tests the frame at the
// read position; the worker takes complete replies out. Every method takes the
// lock itself, holds it only for copying and testing, and never calls out.
class ReceiveBuffer {
  public:
    using Clock = std::chrono::steady_clock;

    // Appends a batch (at most 99 bytes in practice) that arrived at `now` at
    // the write position, then tests the frame at the read position and
    // raises the reply-ready flag when it is complete. Unread bytes of a frame
    // that has had no byte for longer than the frame gap are abandoned first:
    // RTU frames are sent without pauses, so that frame will never complete.
    void appendAndTest(const std::uint8_t* bytes, std::size_t count, const FilterInputs& filter,
                       Clock::time_point now);

    // The silence after which a frame still arriving is abandoned.
    void setFrameGap(Clock::duration gap);

    // Positions and reply-ready flag to 0: a reply the worker has not taken
    // yet is discarded with the rest, so nothing but a frame that passes its
    // test after the reset is ever handed over.
    void reset();

    // When the reply-ready flag is set: clears it and extracts every unread
    // byte (the complete frame and whatever arrived behind it), moving the
    // read position to the write position. Otherwise nothing.
    std::optional<std::vector<std::uint8_t>> takeReply();

    bool replyReady() const;
    std::size_t unreadCount() const;

  private:
    // Both expect lock_ to be held. The test also drops, one at a time, the
    // bytes at the read position that cannot begin a passing frame.
    std::size_t unreadLocked() const;
    void testAtReadPosition(const FilterInputs& filter);

    mutable std::mutex lock_;
    std::array<std::uint8_t, 256> data_{};
    std::uint8_t writePos_ = 0;
    std::uint8_t readPos_ = 0;
    bool replyReady_ = false;
    Clock::time_point lastArrival_{};
    Clock::duration frameGap_ = kShortestFrameGap;
};

}  // namespace orvell
