#include "sim/faults.h"

#include <algorithm>

#include "modbus/function_codes.h"

namespace orvell::sim {

namespace {

constexpr std::size_t kReadHeader = 3;  // address, function, byte count

// The same read reply with another byte count, its data cut or padded with zeros to match.
Bytes withByteCount(const Bytes& reply, std::uint8_t byteCount) {
    const std::size_t dataSize = reply.size() - kReadHeader - 2;
    Bytes shorter{reply[0], reply[1], byteCount};
    for (std::size_t i = 0; i < byteCount; ++i) {
        shorter.push_back(i < dataSize ? reply[kReadHeader + i] : 0);
    }
    appendCrc(shorter);
    return shorter;
}

}  // namespace

Bytes applyFaults(Bytes reply, bool modbusReply, const Faults& faults,
                  std::span<const std::uint8_t> noise) {
    if (modbusReply && faults.shortByteCount && reply[1] == orvell::kReadHoldingRegisters) {
        reply = withByteCount(reply, *faults.shortByteCount);
    }
    if (modbusReply && faults.badCrc) {
        reply[reply.size() - 2] ^= 0xFF;
        reply[reply.size() - 1] ^= 0xFF;
    }
    Bytes sent(noise.begin(), noise.end());
    sent.insert(sent.end(), reply.begin(), reply.end());
    return sent;
}

}  // namespace orvell::sim
