#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvell::sim {

using Bytes = std::vector<std::uint8_t>;

// Appends the CRC-16 of everything in the frame so far, low byte first.
void appendCrc(Bytes& frame);

// True when the frame has at least four bytes and ends with the CRC-16 of the bytes before it.
bool crcMatches(std::span<const std::uint8_t> frame);

// A 16-bit field of a Modbus frame, high byte first, at the given offset.
std::uint16_t readU16(std::span<const std::uint8_t> frame, std::size_t offset);
void appendU16(Bytes& frame, std::uint16_t value);

}  // namespace orvell::sim
