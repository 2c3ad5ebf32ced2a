#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "modbus/request_code.h"

namespace orvell {

// What the pre-filter needs to choose the frame rule for the frame at the read
// position: the Modbus rule for frames from the expected sender, the AA rule
// otherwise.
struct FilterInputs {
    std::uint8_t targetAddress = 1;
    std::uint8_t searchState = 0;  // 0 idle, 1 running, 2 paused
    RequestCode pending = RequestCode::ReadCommParams;
};

// The tool's receive buffer: a 256-byte ring with 8-bit write and read
// positions and the reply-ready flag, all under the receive-buffer lock.
// The UI thread appends batches of received bytes and tests the frame at the
// read position; the worker takes complete replies out. Every method takes the
// lock itself, holds it only for copying and testing, and never calls out.
class ReceiveBuffer {
  public:
    // Appends a batch (at most 99 bytes in practice) at the write position,
    // then tests the frame at the read position and raises the reply-ready
    // flag when it is complete.
    void appendAndTest(const std::uint8_t* bytes, std::size_t count, const FilterInputs& filter);

    // Read and write positions to 0; the reply-ready flag keeps its value.
    void reset();

    // Positions and reply-ready flag to 0 (the worker does this when it starts).
    void clear();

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
};

}  // namespace orvell
