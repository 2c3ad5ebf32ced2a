#include "cli/exchange/exchange.h"

#include "modbus/exception_name.h"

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

bool answersARead(std::span<const std::uint8_t> frame) {
    return frame.size() >= 3 && (frame[1] & ~kExceptionBit) == kReadHoldingRegisters;
}

bool saysNobodyAnswered(std::span<const std::uint8_t> frame) {
    // No AA frame sets the exception bit in its second byte, its length: address 0xAA's
    // exception is one like any other's.
    return frame.size() >= 3 && (frame[1] & kExceptionBit) != 0 &&
           (frame[2] == kGatewayPathUnavailable || frame[2] == kGatewayTargetFailed);
}

}  // namespace orvell::cli
