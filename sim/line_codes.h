#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "modbus/line_codes.h"

namespace orvell::sim {

// Parity codes as a transmitter stores them in its parity register.
inline constexpr std::uint16_t kParityNone = 0;
inline constexpr std::uint16_t kParityOdd = 1;
inline constexpr std::uint16_t kParityEven = 2;
inline constexpr std::uint16_t kMaxParityCode = kParityEven;

// Baud codes 0..6 stand for 1200, 2400, 4800, 9600, 19200, 57600 and 115200 baud.
inline constexpr std::uint16_t kMaxBaudCode = orvell::kBaudRates.size() - 1;
// Transmitters leave the factory at 9600 baud without parity.
inline constexpr std::uint16_t kFactoryBaudCode = orvell::kFactoryBaudCode;

// What the serial line is set to: its baud rate (0 when it is none of the usual rates) and its
// parity as a parity code.
struct LineSettings {
    int baudRate = 9600;
    std::uint16_t parityCode = kParityNone;
    // False where the line cannot show its parity: some kernels keep no parity on a
    // pseudo-terminal, which then reads as none whatever the master set.
    bool parityKnown = true;

    bool operator==(const LineSettings&) const = default;
};

// The baud rate of a valid baud code.
int baudRateOf(std::uint16_t baudCode);
// The baud code of a rate that transmitters support.
std::optional<std::uint16_t> baudCodeOf(int baudRate);

// Whether a transmitter set to these codes can make sense of a line with these settings; a
// parity the line cannot show is taken to be the transmitter's own.
bool lineMatches(const LineSettings& line, std::uint16_t parityCode, std::uint16_t baudCode);

// Time one character takes on the line: start bit, 8 data bits, a parity bit unless the parity
// is none, stop bit.
std::chrono::microseconds characterTime(int baudRate, std::uint16_t parityCode);

// The silence that ends a frame on a line at this baud rate: 3.5 character times, but at least
// 2 ms, since a pseudo-terminal delivers bytes with no timing of their own. An unknown rate (0)
// counts as 9600 baud.
std::chrono::microseconds frameGap(int baudRate);

}  // namespace orvell::sim
