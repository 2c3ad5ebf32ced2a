/*
 * Works out how long characters, frames and silences last, in whole microseconds rounded up so
 * that no wait ends early.
 */
#include "cli/exchange/line_timing.h"

namespace orvell::cli {

namespace {

constexpr long long kMicrosecondsPerSecond = 1'000'000;

long long bitsPerCharacter(const LineChoice& line) {
    return line.parity == 0 ? 10 : 11;
}

}  // namespace

std::chrono::microseconds characterTime(const LineChoice& line) {
    return wireTime(line, 1);
}

std::chrono::microseconds wireTime(const LineChoice& line, std::size_t bytes) {
    const long long bits = bitsPerCharacter(line) * static_cast<long long>(bytes);
    return std::chrono::microseconds{(bits * kMicrosecondsPerSecond + line.baudRate - 1) /
                                     line.baudRate};
}

std::chrono::microseconds frameSilence(const LineChoice& line) {
    // 35 tenths of a character keep 3.5 in integers, hence the tenfold divisor. At 9600 baud
    // without parity, 350 bits give 3645.8, rounded up to 3646 microseconds. The baud rate must
    // not be 0.
    const long long bits = bitsPerCharacter(line) * 35;
    return std::chrono::microseconds{(bits * kMicrosecondsPerSecond + 10LL * line.baudRate - 1) /
                                     (10LL * line.baudRate)};
}

std::chrono::microseconds fastTimeout(const LineChoice& line) {
    return frameSilence(line) + characterTime(line) + kMachineMargin;
}

}  // namespace orvell::cli
