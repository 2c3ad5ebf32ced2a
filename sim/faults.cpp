#include "sim/faults.h"

#include <algorithm>

namespace orvell::sim {

namespace {

constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::size_t kReadHeader = 3;  // address, function, byte count

// The same read reply with another byte count, its data cut or padded with zeros to match.
Bytes with_byte_count(const Bytes& reply, std::uint8_t byte_count) {
    const std::size_t data_size = reply.size() - kReadHeader - 2;
    Bytes shorter{reply[0], reply[1], byte_count};
    for (std::size_t i = 0; i < byte_count; ++i) {
        shorter.push_back(i < data_size ? reply[kReadHeader + i] : 0);
    }
    append_crc(shorter);
    return shorter;
}

}  // namespace

Bytes apply_faults(Bytes reply, bool modbus_reply, const Faults& faults,
                   std::span<const std::uint8_t> noise) {
    if (modbus_reply && faults.short_byte_count && reply[1] == kReadHolding) {
        reply = with_byte_count(reply, *faults.short_byte_count);
    }
    if (modbus_reply && faults.bad_crc) {
        reply[reply.size() - 2] ^= 0xFF;
        reply[reply.size() - 1] ^= 0xFF;
    }
    Bytes sent(noise.begin(), noise.end());
    sent.insert(sent.end(), reply.begin(), reply.end());
    return sent;
}

}  // namespace orvell::sim
