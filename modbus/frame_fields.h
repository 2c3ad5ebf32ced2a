#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvell {

// The registers (or bits) a request names: the first and how many.
struct RegisterRange {
    std::uint16_t first = 0;
    std::uint16_t count = 0;
    bool operator==(const RegisterRange&) const = default;
};

// What whole Modbus frames of the register and bit functions say, read from
// frames whose length and CRC have been checked (frame_finder.h).

// A register value, high byte first, at bytes[at] and bytes[at + 1].
std::uint16_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at);

// The range a request names, or a write echo repeats: first and count, or the
// one register or coil of a single write.
RegisterRange rangeNamed(std::span<const std::uint8_t> frame);

// The register values a request writes: one for 0x06, all of them for 0x10;
// none for the other functions, bit values included.
std::vector<std::uint16_t> valuesWritten(std::span<const std::uint8_t> request);

// The register values a reply carries: those read by 0x03 or 0x04, the one
// echoed by 0x06; none for the other functions.
std::vector<std::uint16_t> valuesReplied(std::span<const std::uint8_t> reply);

}  // namespace orvell
