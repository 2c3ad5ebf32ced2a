/*
 * Converts between baud codes and rates through one table, where a rate's position is its code,
 * and derives from a rate how long a character and the silence after a frame last.
 */
#include "sim/line_codes.h"

#include <algorithm>
#include <array>

#include "modbus/line_codes.h"

namespace orvell::sim {

namespace {

constexpr int kFallbackBaudRate = 9600;
constexpr std::chrono::microseconds kShortestGap{2000};

}  // namespace

int baudRateOf(std::uint16_t baudCode) {
    // at() throws on a code past the end of the table.
    return static_cast<int>(orvell::kBaudRates.at(baudCode));
}

std::optional<std::uint16_t> baudCodeOf(int baudRate) {
    const auto found = std::find(orvell::kBaudRates.begin(), orvell::kBaudRates.end(), baudRate);
    if (baudRate < 0 || found == orvell::kBaudRates.end()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(found - orvell::kBaudRates.begin());
}

bool lineMatches(const LineSettings& line, std::uint16_t parityCode, std::uint16_t baudCode) {
    return (!line.parityKnown || line.parityCode == parityCode) &&
           line.baudRate == baudRateOf(baudCode);
}

std::chrono::microseconds characterTime(int baudRate, std::uint16_t parityCode) {
    const int bits = parityCode == kParityNone ? 10 : 11;
    const int rate = baudRate > 0 ? baudRate : kFallbackBaudRate;
    // Rounded down to whole microseconds: 10 bits at 9600 baud take 1041.
    return std::chrono::microseconds{bits * 1'000'000LL / rate};
}

std::chrono::microseconds frameGap(int baudRate) {
    // 3.5 characters of 11 bits, the longest character a transmitter uses.
    const auto gap = characterTime(baudRate, kParityEven) * 7 / 2;
    // At 9600 baud, 1145 us a character gives 4007 us; at 57600 baud, 190 gives 665, so the 2000
    // us minimum applies.
    return std::max(gap, kShortestGap);
}

}  // namespace orvell::sim
