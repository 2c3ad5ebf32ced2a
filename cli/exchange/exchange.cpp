#include "cli/exchange/exchange.h"

namespace orvell::cli {

bool isExpectedReply(std::span<const std::uint8_t> frame, const Expectation& expected) {
    if (frame.size() < 3) {
        return false;
    }
    if (expected.function == kAaMark) {
        return frame[0] == kAaMark && frame[1] == frame.size() && frame.back() == kAaMark;
    }
    const bool fromSender = frame[0] == expected.sender || frame[0] == expected.alsoFrom;
    const auto function = static_cast<std::uint8_t>(frame[1] & ~kExceptionBit);
    return fromSender && function == expected.function;
}

}  // namespace orvell::cli
