#pragma once

#include <optional>
#include <span>

#include "sim/rtu_frame.h"
#include "sim/transmitter.h"

namespace orvell::sim {

// A transmitter answering a frame it heard (the temperature query, or a Modbus request
// addressed to it with a right CRC), with the faults that change what it does: `exception`
// refuses every Modbus request with its code; `locked` refuses every write with exception 4
// (server device failure); `stuck` echoes a write as if it were done but stores nothing.
// Refused writes store nothing. Faults that only change the reply's bytes are applyFaults'.
std::optional<Bytes> respondWithFaults(Transmitter& transmitter,
                                       std::span<const std::uint8_t> frame, float primary);

}  // namespace orvell::sim
