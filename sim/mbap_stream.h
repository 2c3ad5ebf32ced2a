#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/rtu_frame.h"

namespace orvell::sim {

// A client's Modbus TCP request as a gateway puts it on its line: the RTU frame (the unit
// identifier as the address, the PDU, a CRC), and the transaction identifier its reply carries.
struct MbapRequest {
    std::uint16_t transaction = 0;
    Bytes rtu;

    bool operator==(const MbapRequest&) const = default;
};

// Cuts one connection's byte stream into Modbus TCP requests (modbus/mbap.h reads each frame).
// A frame with a protocol identifier other than 0, or a length no frame has, leaves the rest of
// the stream beyond understanding: it is lost from there on. Nothing is read past the bytes fed.
class MbapCutter {
  public:
    struct Cut {
        std::vector<MbapRequest> requests;
        // The stream was lost at a protocol identifier other than 0.
        bool wrongProtocol = false;
        // The stream can no longer be followed.
        bool lost = false;
    };

    // Bytes that arrived: the requests they complete.
    Cut feed(std::span<const std::uint8_t> bytes);

  private:
    Bytes pending_;
    bool lost_ = false;
};

// The Modbus TCP reply to the request with this transaction identifier: `rtu` (address, PDU,
// CRC) as the MBAP frame that stands for it.
Bytes mbapReply(std::uint16_t transaction, std::span<const std::uint8_t> rtu);

}  // namespace orvell::sim
