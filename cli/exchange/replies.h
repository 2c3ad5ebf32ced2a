#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "cli/arguments/line_choice.h"

namespace orvell::cli {

// What a passing reply says, for the requests the tool sends. Each takes the
// reply as it came (the frame test has passed it) and the instrument it was
// asked of; a reply from another address, to another function, or too short
// for what it should hold says nothing.

// The primary value, from the reply to a read of registers 0x0000-0x0001.
std::optional<float> primaryValueIn(std::span<const std::uint8_t> reply, std::uint8_t slave);

// The parity code, slave address and baud code, from the reply to a read of
// registers 0x0002-0x0004.
struct CommRegisters {
    int parity = 0;
    int address = 0;
    int baudCode = 0;
    bool operator==(const CommRegisters&) const = default;
};
std::optional<CommRegisters> commRegistersIn(std::span<const std::uint8_t> reply,
                                             std::uint8_t slave);

// The line settings the registers hold, when their codes are valid.
std::optional<LineChoice> registeredLine(const CommRegisters& registers);

// The compensation temperature, from the reply AA 08 0B t0 t1 t2 t3 AA.
std::optional<float> temperatureIn(std::span<const std::uint8_t> reply);

// Whether the reply is the echo of a write of `count` registers from
// `firstRegister`, sent by `slave`.
bool echoesWrite(std::span<const std::uint8_t> reply, std::uint8_t slave,
                 std::uint16_t firstRegister, std::uint16_t count);

}  // namespace orvell::cli
