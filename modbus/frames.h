#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "modbus/function_codes.h"

namespace orvell {

// A frame as it travels on the line.
using Frame = std::vector<std::uint8_t>;

// The two tables of registers a device keeps: holding registers, read and
// written, and input registers, read only.
enum class RegisterTable : std::uint8_t { Holding, Input };

// The most registers one request may name, and the register numbers there are
// (0x0000 to 0xFFFF), as the Modbus standard sets them.
inline constexpr int kMostRegistersRead = 125;
inline constexpr int kMostRegistersWritten = 123;
inline constexpr long kRegisterNumbers = 65536;

// Closes a frame with its CRC, low byte first.
void appendCrc(Frame& frame);

// The builders take requests within those limits (1 to kMostRegistersRead or
// kMostRegistersWritten registers, none past 0xFFFF) and assert them; a request
// the operator asks for is checked first (modbus/register_request.h).

// Function 0x03, read holding registers, or 0x04, read input registers: 8
// bytes, CRC low byte first.
Frame readRequest(std::uint8_t slave, std::uint16_t firstRegister, std::uint16_t count,
                  RegisterTable table = RegisterTable::Holding);

// Function 0x06, write single register: 8 bytes. The device echoes it whole.
Frame writeSingleRequest(std::uint8_t slave, std::uint16_t reg, std::uint16_t value);

// Function 0x10, write multiple registers: 9 + 2N bytes for the N values,
// each sent high byte first (the tool's own writes are of one or three).
Frame writeRequest(std::uint8_t slave, std::uint16_t firstRegister,
                   std::span<const std::uint16_t> values);

// The read of registers 0x0000-0x0001, where an instrument holds its primary
// value as a float: the search probe and both polls.
Frame primaryValueRequest(std::uint8_t slave);

// The byte that opens and closes an AA frame, and the command byte of the
// compensation temperature query and its reply.
inline constexpr std::uint8_t kAaMark = 0xAA;
inline constexpr std::uint8_t kTemperatureCommand = 0x0B;

// The compensation temperature query AA 04 0B AA (no address, no CRC), and
// the length of its reply AA 08 0B t0 t1 t2 t3 AA.
inline constexpr std::array<std::uint8_t, 4> kTemperatureQuery{kAaMark, 0x04, kTemperatureCommand,
                                                               kAaMark};
inline constexpr std::size_t kTemperatureReplyLength = 8;
Frame compensationTemperatureQuery();
bool isTemperatureQuery(std::span<const std::uint8_t> frame);

// A float held in two registers, high half first: d0 is its most significant
// byte.
float registerFloat(std::span<const std::uint8_t, 4> data);

// A float in AA frame data, least significant byte first.
float aaFloat(std::span<const std::uint8_t, 4> data);

}  // namespace orvell
