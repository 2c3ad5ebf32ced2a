#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/rtu_frame.h"

namespace orvell::sim {

// A Modbus TCP frame: the MBAP header (transaction identifier, protocol identifier 0, the
// length of what follows, unit identifier) and the PDU (function code and data).
struct MbapFrame {
    std::uint16_t transaction = 0;
    std::uint8_t unit = 0;
    Bytes pdu;

    bool operator==(const MbapFrame&) const = default;
};

// Cuts one connection's byte stream into Modbus TCP frames. A frame whose protocol identifier
// is not 0 is passed over whole (its length still says where the next begins); a length that
// no frame can have (below 2, or above 254: a PDU of 253 bytes at most) leaves no way to find
// the next frame, and the stream is lost from there on. Nothing is read past the bytes fed.
class MbapCutter {
  public:
    struct Cut {
        std::vector<MbapFrame> frames;
        // Frames passed over for a protocol identifier other than 0.
        std::size_t wrongProtocol = 0;
        // The stream can no longer be followed.
        bool lost = false;
    };

    // Bytes that arrived: the frames they complete.
    Cut feed(std::span<const std::uint8_t> bytes);

  private:
    Bytes pending_;
    bool lost_ = false;
};

// The bytes of a Modbus TCP frame.
Bytes mbapBytes(const MbapFrame& frame);

}  // namespace orvell::sim
