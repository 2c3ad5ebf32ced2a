#pragma once

#include <array>
#include <cstdint>

namespace orvell {

// The baud rates the instruments support. A rate's code is its position here:
// the value of the instrument's baud register and the entry of the baud lists.
inline constexpr std::array<std::uint32_t, 7> kBaudRates{1200,  2400,  4800,  9600,
                                                         19200, 57600, 115200};
// The factory setting, 9600 baud.
inline constexpr int kFactoryBaudCode = 3;

// Parity codes 0 none, 1 odd, 2 even, as the parity register and the parity
// lists hold them.
inline constexpr int kParityCodes = 3;

}  // namespace orvell
