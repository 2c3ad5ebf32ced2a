#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "modbus/request_code.h"

namespace orvell {

// The receive ring the frame test reads, and the most unread bytes it holds:
// the framing sees no more at once, so no longer frame can pass it.
inline constexpr std::size_t kRingBytes = 256;
inline constexpr std::size_t kMostUnread = kRingBytes - 1;

// The unread bytes of the receive ring: `unread` bytes (at most kMostUnread)
// starting at `readPos`, positions taken modulo kRingBytes.
struct RingView {
    std::span<const std::uint8_t, kRingBytes> data;
    std::uint8_t readPos = 0;
    std::size_t unread = 0;
};

// What the pre-filter needs to choose the frame rule for the frame at the read
// position: the Modbus rule for frames from an expected sender, the AA rule
// otherwise.
struct FilterInputs {
    std::uint8_t targetAddress = 1;
    std::uint8_t searchState = 0;  // 0 idle, 1 running, 2 paused
    RequestCode pending = RequestCode::ReadCommParams;
    // The instrument the monitor timer polls; its replies to a pending
    // primary-value poll are Modbus frames whatever the target.
    std::uint8_t monitoredAddress = 1;
    // The address a pending change of slave address was sent to. Many
    // instruments echo the change from there and move only afterwards, or
    // refuse it from there and stay.
    std::uint8_t addressChangedFrom = 0;
};

// What the frame test makes of the frame at the read position.
enum class FrameVerdict : std::uint8_t {
    Complete,  // every byte of a passing frame has arrived
    NeedMore,  // not complete, but bytes still to come could complete it
    Drop,      // no continuation of these bytes can pass: drop `length` bytes
};

struct FrameJudgement {
    FrameVerdict verdict = FrameVerdict::NeedMore;
    // For Drop: 1 for a byte of noise, or the whole length of a Modbus frame
    // (CRC right) from a sender nobody waits for, so that nothing inside it
    // is taken for the beginning of a frame.
    std::size_t length = 1;
    bool operator==(const FrameJudgement&) const = default;
};

// Tests the frame at the read position. A pre-filter picks the rule: the
// Modbus rule (CRC over the length the function byte implies) for a frame
// from the target slave address, for the echo of a write to register 0x0002,
// for any frame while a search runs (`searchState` 1), for any frame while a
// bus-value poll is pending, for a frame from the monitored instrument while a
// primary-value poll is pending, and for the echo of an address change (0x10,
// register 0x0003, quantity 1) from the address it was sent to while it is
// pending; the AA rule (AA L ... AA, L at least 4) otherwise. A frame that fails its rule but may
// still become a Modbus frame of another sender is waited for, then dropped whole. Only unread
// bytes are looked at; a byte that has not arrived matches nothing yet, and a
// frame longer than kMostUnread bytes can never arrive whole.
FrameJudgement testFrame(const RingView& ring, const FilterInputs& filter);

}  // namespace orvell
