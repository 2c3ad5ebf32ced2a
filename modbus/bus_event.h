#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "modbus/frame_fields.h"
#include "modbus/frames.h"

namespace orvell {

using BusClock = std::chrono::steady_clock;

// What the decoder of a bus makes of the bytes on the line, in their order.
enum class BusEventKind : std::uint8_t {
    Request,           // a Modbus request
    Reply,             // a Modbus reply: registers or bits read, or a write echoed
    Exception,         // an exception reply
    CrcFailure,        // a Modbus frame whole and of the right shape, but its CRC fails
    Garbled,           // bytes that are no frame
    Timeout,           // a request that got nothing before the next request or its time limit
    GarbledReply,      // a request that got garbled bytes or a damaged frame, but no reply
    TemperatureQuery,  // the compensation temperature query AA 04 0B AA
    TemperatureReply,  // its reply AA 08 0B t0 t1 t2 t3 AA
    OtherFunction,     // a whole frame of a function not taken apart (other_function_frames.h):
                       // request or reply, the decoder cannot tell
};

// One event, with what a listener shows of it; the fields a kind has no use
// for are left empty.
struct BusEvent {
    BusEventKind kind = BusEventKind::Garbled;
    // When the line had it: the arrival of its last byte. A time-out or a
    // garbled reply: when the wait ended, at the request's time limit or on
    // the next request.
    BusClock::time_point time{};
    // The device: the address a Modbus frame carries, or that of the request
    // a time-out or garbled reply concerns. None for the AA frames and their
    // waits (they carry no address) and for garbled bytes.
    std::optional<std::uint8_t> address{};
    // The function, without the exception bit.
    std::uint8_t function = 0;
    // The registers or bits concerned: those a request names; those of its
    // request for a reply, exception, damaged reply or time-out; those a
    // write echo repeats. None for a read reply whose request went unseen.
    std::optional<RegisterRange> registers{};
    // The register values a request writes or a reply carries (frame_fields.h).
    std::vector<std::uint16_t> values{};
    std::uint8_t exceptionCode = 0;  // Exception: exceptionName() names it
    float temperature = 0;           // TemperatureReply
    // A reply, exception or damaged reply paired with its request: from the
    // arrival of the request's last byte to that of the reply's last byte.
    std::optional<std::chrono::microseconds> replyTime{};
    // The bytes as they came: the frame, the damaged frame, the garbled bytes.
    // None for a time-out or a garbled reply, so that every byte off the line
    // is in exactly one event.
    Frame bytes{};
    bool operator==(const BusEvent&) const = default;
};

}  // namespace orvell
