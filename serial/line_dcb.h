#pragma once

#include <windows.h>

#include <optional>

#include "serial/cn_comm.h"

namespace orvell {

// The settings record as the port's device control block shows it. The
// block numbers parity (none 0, odd 1, even 2) and stop bits (one 0, two 2) as
// the record does.
LineSettings settingsFromDcb(const DCB& line);

// `line`, the block as read from the port, with the record's baud rate, byte
// size, parity and stop bits put in; everything else stays as read. Nothing
// when the record holds what the tool never sets: a baud rate of 0, a byte
// size outside 5 to 8, a parity other than 0, 1 or 2 (mark, space), stop bits
// other than 0 or 2 (one and a half).
std::optional<DCB> dcbFromSettings(DCB line, const LineSettings& settings);

}  // namespace orvell
