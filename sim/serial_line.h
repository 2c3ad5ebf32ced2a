#pragma once

#include <optional>

#include "sim/line_codes.h"

namespace orvell::sim {

// Puts a terminal into raw mode, 8 data bits, one stop bit, at these baud rate and parity.
// Returns false when the terminal refuses.
bool setLine(int fd, const LineSettings& settings);

// The baud rate and parity a terminal is set to; nothing when it is no terminal.
std::optional<LineSettings> lineOf(int fd);

// Whether the terminal keeps a parity set on it. Recent Linux kernels keep none on a
// pseudo-terminal (parity has no meaning without a wire), so that the master's choice of
// parity cannot be seen there. Sets the parity for a moment and restores the settings.
bool carriesParity(int fd);

}  // namespace orvell::sim
