#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvell {

// A frame on a bus by who sends it.
enum class FrameKind : std::uint8_t {
    Request,           // a Modbus request of a register or bit function
    Reply,             // a Modbus reply, or an exception reply to any function
    TemperatureQuery,  // the tool's compensation temperature query AA 04 0B AA
    TemperatureReply,  // its reply AA 08 0B t0 t1 t2 t3 AA
};

// What begins at the first of the bytes read off a bus.
struct FoundFrame {
    enum class Verdict : std::uint8_t {
        Whole,     // a whole frame of `kind`, `length` bytes long
        NeedMore,  // bytes still to come may make a frame of what is here
        NoFrame,   // no frame begins at the first byte
    };
    Verdict verdict = Verdict::NeedMore;
    FrameKind kind = FrameKind::Request;
    std::size_t length = 0;
    // NoFrame: the lengths of the frames that would begin here, whole and of
    // the right shape, but whose CRC fails; the likeliest first, 0 for none.
    std::array<std::size_t, 3> damaged{};
    bool operator==(const FoundFrame&) const = default;
};

// The frame at the start of `bytes`, taken from one line on which requests
// and replies interleave. A Modbus frame is known by the length its function
// code gives (frame_length.h) and by its CRC, the two AA frames by their
// exact bytes. Requests and replies of a read share their function code; when
// more than one frame could begin here, the likeliest is taken: first the
// reply to `awaited` (the request still waiting for its reply, empty for
// none: same address, same function or its exception, and a byte count or
// echo that fits the request; for a report of the server ID or a read of
// device identification, the length its byte count or its objects give),
// then requests, then any other reply. A
// likelier frame still arriving is waited for, even when a less likely one is
// already whole, unless `final` says no byte will follow these. Bytes past
// the end of `bytes` are never looked at.
FoundFrame findFrame(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> awaited,
                     bool final);

}  // namespace orvell
