#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "modbus/request_code.h"

namespace orvell {

// The unread bytes of the 256-byte receive ring: `unread` bytes (at most 255)
// starting at `readPos`, positions taken modulo 256.
struct RingView {
    std::span<const std::uint8_t, 256> data;
    std::uint8_t readPos = 0;
    std::size_t unread = 0;
};

// What the frame test makes of the frame at the read position.
enum class FrameVerdict : std::uint8_t {
    Complete,  // every byte of a passing frame has arrived
    NeedMore,  // not complete, but bytes still to come could complete it
    Drop,      // no continuation of these bytes can pass: its first byte is noise
};

// Tests the frame at the read position. A pre-filter picks the rule: the
// Modbus rule (CRC over the length the function byte implies) for a frame
// from the target slave address, for the echo of a write to register 0x0002,
// for any frame while a search runs (`searchState` 1) and for any frame while
// a bus-value poll is pending; the AA rule (AA L ... AA, L at least 4)
// otherwise. Only unread bytes are looked at; a byte that has not arrived
// matches nothing yet, and a frame longer than 255 bytes can never arrive
// whole.
FrameVerdict testFrame(const RingView& ring, std::uint8_t targetAddress, std::uint8_t searchState,
                       RequestCode pending);

}  // namespace orvell
