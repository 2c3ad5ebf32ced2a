#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "modbus/frames.h"

namespace orvell {

// Modbus TCP carries a request or reply as an MBAP header and the PDU, without the RTU
// frame's CRC:
//   transaction id (2) | protocol id (2, 0 for Modbus) | length (2) | unit id (1) | PDU
// all numbers high byte first; the length counts the unit id and the PDU. The unit id is
// the RTU slave address.
inline constexpr std::size_t kMbapHeaderLength = 7;
// A PDU is 1 to 253 bytes, so the length field reads 2 to 254.
inline constexpr std::uint16_t kMbapShortestLength = 2;
inline constexpr std::uint16_t kMbapLongestLength = 254;

// The MBAP request standing for an RTU request frame (address, PDU, CRC). None when the
// bytes are no RTU frame, whose CRC checks, of a PDU MBAP can carry: those cannot be sent
// as Modbus TCP. The AA frame is such bytes (it has no address and no CRC).
std::optional<Frame> mbapRequest(std::uint16_t transaction, std::span<const std::uint8_t> rtu);

// What the front of an MBAP byte stream holds.
struct MbapCut {
    enum class Kind {
        Incomplete,     // not a whole frame yet: wait for more
        Whole,          // a frame of `size` bytes
        WrongProtocol,  // the protocol id is not 0: no Modbus frame
        WrongLength,    // the length field is outside 2 to 254
    };
    Kind kind = Kind::Incomplete;
    std::size_t size = 0;  // Kind::Whole: the frame's bytes, header included
    std::uint16_t transaction = 0;
    std::uint16_t field = 0;  // Kind::WrongProtocol/WrongLength: the field as read
    bool operator==(const MbapCut&) const = default;
};

// Looks at the bytes that have arrived, never past them.
MbapCut cutMbap(std::span<const std::uint8_t> stream);

// The RTU frame an MBAP frame (cutMbap's Kind::Whole) stands for: unit id, PDU, CRC.
Frame rtuFromMbap(std::span<const std::uint8_t> mbap);

// A stream that does not cut into frames, in words ("a reply with protocol identifier
// 0x0001, not 0"); empty for Incomplete and Whole.
std::string mbapProblemText(const MbapCut& cut);

}  // namespace orvell
