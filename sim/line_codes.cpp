#include "sim/line_codes.h"

#include <algorithm>
#include <array>

namespace orvell::sim {

namespace {

constexpr std::array<int, kMaxBaudCode + 1> kBaudRates{1200,  2400,  4800,  9600,
                                                       19200, 57600, 115200};
constexpr int kFallbackBaudRate = 9600;
constexpr std::chrono::microseconds kShortestGap{2000};

}  // namespace

int baud_rate_of(std::uint16_t baud_code) {
    return kBaudRates.at(baud_code);
}

std::optional<std::uint16_t> baud_code_of(int baud_rate) {
    const auto found = std::find(kBaudRates.begin(), kBaudRates.end(), baud_rate);
    if (found == kBaudRates.end()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(found - kBaudRates.begin());
}

bool line_matches(const LineSettings& line, std::uint16_t parity_code, std::uint16_t baud_code) {
    return line.parity_code == parity_code && line.baud_rate == baud_rate_of(baud_code);
}

std::chrono::microseconds character_time(int baud_rate, std::uint16_t parity_code) {
    const int bits = parity_code == kParityNone ? 10 : 11;
    const int rate = baud_rate > 0 ? baud_rate : kFallbackBaudRate;
    return std::chrono::microseconds{bits * 1'000'000LL / rate};
}

std::chrono::microseconds frame_gap(int baud_rate) {
    // 3.5 characters of 11 bits, the longest character a transmitter uses.
    const auto gap = character_time(baud_rate, kParityEven) * 7 / 2;
    return std::max(gap, kShortestGap);
}

}  // namespace orvell::sim
