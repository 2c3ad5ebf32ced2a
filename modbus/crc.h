#pragma once

#include <cstddef>
#include <cstdint>

namespace orvell {

// CRC-16/MODBUS: initial value 0xFFFF, reflected polynomial 0xA001. Frames
// carry it low byte first.
std::uint16_t crc16(const std::uint8_t* data, std::size_t count);

// The register after one more byte, from 0xFFFF before the first. A frame
// followed by its own CRC leaves it at 0.
std::uint16_t crc16Step(std::uint16_t crc, std::uint8_t byte);

}  // namespace orvell
