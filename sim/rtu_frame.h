#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "modbus/frame_fields.h"

namespace orvell::sim {

using Bytes = std::vector<std::uint8_t>;

// Appends the CRC-16 of everything in the frame so far, low byte first.
void appendCrc(Bytes& frame);

// True when the frame has at least four bytes and ends with the CRC-16 of the bytes before it.
bool crcMatches(std::span<const std::uint8_t> frame);

// Appends a 16-bit value high byte first, as Modbus sends it (modbus/frame_fields.h reads
// one back: wordAt).
void appendU16(Bytes& frame, std::uint16_t value);

}  // namespace orvell::sim
