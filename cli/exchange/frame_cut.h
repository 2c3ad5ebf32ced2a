#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvell::cli {

// The frame test's framing sees at most this many bytes at once.
inline constexpr std::size_t kLongestHeld = 255;

// What the bytes at the front of what arrived make.
struct FrontCut {
    enum class Kind {
        Frame,       // a frame that passes, `length` bytes
        Noise,       // `length` bytes that begin no frame
        Unfinished,  // bytes still to come may complete a frame
    };
    Kind kind = Kind::Unfinished;
    std::size_t length = 0;
    bool operator==(const FrontCut&) const = default;
};

// Cuts the front of `held` (at most kLongestHeld bytes). `awaited` is the
// request whose reply is due, empty before the request has gone out; `final`
// says that no byte will follow these.
//
// The requests the window sends (a read of holding registers, a write of
// several, the AA query) are judged as the window judges them, by the protocol
// core's frame test. While a Modbus reply is due, every sender's Modbus frame
// passes, so that a late reply from another instrument is seen whole and can
// be told from noise. While the reply to the AA query is due, an AA frame
// passes whatever its second byte, so that it is never taken for a Modbus
// frame from address 0xAA; a Modbus frame passes as well. The frame test knows
// only the replies the window waits for; the reply to any other request (a
// read of input registers, a write of one register) is found by the protocol
// core's frame finder with the request awaited.
FrontCut cutFront(std::span<const std::uint8_t> held, std::span<const std::uint8_t> awaited,
                  bool final);

}  // namespace orvell::cli
