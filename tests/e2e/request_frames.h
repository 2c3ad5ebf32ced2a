#pragma once

#include <cstdint>
#include <vector>

#include "sim/rtu_frame.h"

// Requests as the bus sees them, built with the simulator's own CRC. The tests
// also spell some of them out byte by byte.
namespace e2e {

using orvell::sim::Bytes;

// Read holding registers 0x0000-0x0001, the primary value: a search probe and
// a poll are the same frame.
Bytes primaryValueRead(std::uint8_t address);

// Read holding registers 0x0002-0x0004: parity code, slave address, baud code.
Bytes commParamsRead(std::uint8_t address);

// The probes of a search from `first` to `last`, in order.
std::vector<Bytes> probes(int first, int last);

// The compensation temperature query.
inline const Bytes kTemperatureQuery{0xAA, 0x04, 0x0B, 0xAA};

}  // namespace e2e
