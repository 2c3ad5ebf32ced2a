#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/rtu_frame.h"

namespace orvell::sim {

using Clock = std::chrono::steady_clock;

// The length of the request that begins with these bytes, once they tell it: 8 for a register
// read (0x03), 9 plus its byte count for a register write (0x10), the length byte of an AA frame.
// A frame that begins AA 03 or AA 10 is a Modbus request to slave address 0xAA. Nothing while
// more bytes are needed, and nothing for frames that only silence can end (other functions).
std::optional<std::size_t> requestLength(std::span<const std::uint8_t> head);

// A stretch of the line's bytes taken as one frame. Not complete: a request whose rest never
// came before the line fell silent; it is dropped unanswered.
struct CutFrame {
    Bytes bytes;
    bool complete = true;

    bool operator==(const CutFrame&) const = default;
};

// Cuts the byte stream that a master writes into request frames: by the length a request
// announces, and by silence on the line. A frame whose length the bytes do not tell (another
// function code, garbage) ends when the line falls silent; a request still missing bytes at that
// moment is dropped.
class FrameCutter {
  public:
    // Bytes that arrived at `now`. Returns the frames they complete, preceded by what silence
    // before them had ended.
    std::vector<CutFrame> feed(std::span<const std::uint8_t> bytes, Clock::time_point now,
                               Clock::duration gap);
    // The pending bytes, once the line has been silent for `gap` since the last of them.
    std::optional<CutFrame> expire(Clock::time_point now, Clock::duration gap);
    // When expire will have something to return, if bytes are pending.
    std::optional<Clock::time_point> deadline(Clock::duration gap) const;

  private:
    CutFrame takePending();

    Bytes pending_;
    Clock::time_point lastByte_{};
};

}  // namespace orvell::sim
