#pragma once

#include <cstddef>
#include <cstdint>

namespace orvell {

// CRC-16/MODBUS: initial value 0xFFFF, reflected polynomial 0xA001. Frames
// carry it low byte first.
std::uint16_t crc16(const std::uint8_t* data, std::size_t count);

}  // namespace orvell
