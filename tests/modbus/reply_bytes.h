#pragma once

#include <cstdint>
#include <vector>

#include "modbus/crc.h"

namespace orvell::test {

using Bytes = std::vector<std::uint8_t>;

// The bytes followed by their CRC-16, low byte first, as an instrument sends
// them.
inline Bytes withCrc(Bytes bytes) {
    const std::uint16_t crc = crc16(bytes.data(), bytes.size());
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

inline Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace orvell::test
