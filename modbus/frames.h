#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvell {

// A frame as it travels on the line.
using Frame = std::vector<std::uint8_t>;

// Function 0x03, read holding registers: 8 bytes, CRC low byte first.
Frame readRequest(std::uint8_t slave, std::uint16_t firstRegister, std::uint16_t count);

// Function 0x10, write multiple registers: 9 + 2N bytes for the N values,
// each sent high byte first. N is at most 127, so that the byte count 2N fits
// its one byte (the tool writes one or three registers).
Frame writeRequest(std::uint8_t slave, std::uint16_t firstRegister,
                   std::span<const std::uint16_t> values);

// The read of registers 0x0000-0x0001, where an instrument holds its primary
// value as a float: the search probe and both polls.
Frame primaryValueRequest(std::uint8_t slave);

// The function codes the tool sends, and the bit an exception reply sets in
// the code it answers.
inline constexpr std::uint8_t kReadHoldingRegisters = 0x03;
inline constexpr std::uint8_t kWriteMultipleRegisters = 0x10;
inline constexpr std::uint8_t kExceptionBit = 0x80;
// An instrument's refusal of a read (0x83) and of a write (0x90).
inline constexpr std::uint8_t kReadException = kReadHoldingRegisters | kExceptionBit;
inline constexpr std::uint8_t kWriteException = kWriteMultipleRegisters | kExceptionBit;

// The byte that opens and closes an AA frame, and the command byte of the
// compensation temperature query and its reply.
inline constexpr std::uint8_t kAaMark = 0xAA;
inline constexpr std::uint8_t kTemperatureCommand = 0x0B;

// The compensation temperature query AA 04 0B AA (no address, no CRC).
Frame compensationTemperatureQuery();

// A float held in two registers, high half first: d0 is its most significant
// byte.
float registerFloat(std::span<const std::uint8_t, 4> data);

// A float in AA frame data, least significant byte first.
float aaFloat(std::span<const std::uint8_t, 4> data);

}  // namespace orvell
