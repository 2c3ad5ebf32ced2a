#pragma once

#include <termios.h>

#include <optional>

#include "serial/cn_comm.h"

namespace orvell {

// The settings record as the line's termios shows it. A speed with no baud
// number (B0) reads as baud rate 0.
LineSettings settingsFromTermios(const termios& line);

// The record's termios: its kept line with the baud rate, byte size, parity and
// stop bits put in. Nothing when termios cannot express one of them (a baud
// rate without a B constant such as 14400, a byte size outside 5 to 8, a
// parity other than 0, 1 or 2, stop bits other than 0 or 2).
std::optional<termios> termiosFromSettings(const LineSettings& settings);

}  // namespace orvell
