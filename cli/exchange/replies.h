#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cli/arguments/line_choice.h"

namespace orvell::cli {

// What a passing reply says, for the requests the tool sends. Each takes the
// reply as it came (the frame test has passed it) and the request, or the
// instrument it was asked of; a reply from another address, to another
// function, or too short for what it should hold says nothing.

// The registers a reply to the read `request` (function 0x03 or 0x04) carries:
// from its device, to its function, as many as it asked for.
std::optional<std::vector<std::uint16_t>> registersIn(std::span<const std::uint8_t> reply,
                                                      std::span<const std::uint8_t> request);

// Whether a reply is the echo of the write `request` (function 0x06 or 0x10):
// from its device, to its function, the register and value, or the first
// register and count, repeated.
bool echoesRequest(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request);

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

}  // namespace orvell::cli
