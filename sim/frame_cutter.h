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

// How a device tells where a frame ends. Most devices know the length of the requests they
// serve and end a frame there, or at silence; many end a frame at silence alone (3.5 character
// times), so that bytes following a frame more closely than that belong to it.
enum class FrameCutting { ByLengthAndSilence, BySilenceAlone };

// Cuts the byte stream that a master writes into request frames: by the length a request
// announces, and by silence on the line. A frame whose length the bytes do not tell (another
// function code, garbage) ends when the line falls silent; a request still missing bytes at that
// moment is dropped. Cutting by silence alone, every frame ends at silence and is taken whole.
// Either way bytes of unknown length that run past the longest Modbus frame are dropped.
class FrameCutter {
  public:
    explicit FrameCutter(FrameCutting cutting = FrameCutting::ByLengthAndSilence)
        : cutting_(cutting) {}

    FrameCutting cutting() const { return cutting_; }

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
    // The length of the pending frame once its bytes tell it, when frames are cut by length.
    std::optional<std::size_t> pendingLength() const;

    FrameCutting cutting_;
    Bytes pending_;
    Clock::time_point lastByte_{};
};

}  // namespace orvell::sim
