/*
 * Works out from the bytes heard so far whether a reply is whole, and then whether it fits its
 * request. The temperature reply has a fixed length and its own marks; other replies give their
 * length in their first three bytes and are checked for CRC, address, exception, and function with
 * byte count, in that order.
 */
#include "sim/reply_judgement.h"

#include "modbus/frames.h"
#include "sim/rtu_frame.h"
#include "sim/transmitter.h"

namespace orvell::sim {

namespace {

constexpr std::size_t kExceptionReplySize = 5;
constexpr std::size_t kReadReplyOverhead = 5;  // address, function, byte count, CRC

// Reads up to the last byte of the fixed length, so the caller must have checked the size.
ReplyOutcome judgeTemperatureReply(std::span<const std::uint8_t> reply) {
    const bool right = reply[0] == orvell::kAaMark && reply[1] == orvell::kTemperatureReplyLength &&
                       reply[2] == orvell::kTemperatureCommand &&
                       reply[orvell::kTemperatureReplyLength - 1] == orvell::kAaMark;
    return right ? ReplyOutcome::Answered : ReplyOutcome::WrongReply;
}

}  // namespace

std::optional<ReplyOutcome> judgeReply(std::span<const std::uint8_t> request,
                                       std::span<const std::uint8_t> heard) {
    if (isTemperatureQuery(request)) {
        if (heard.size() < orvell::kTemperatureReplyLength) {
            return std::nullopt;
        }
        return judgeTemperatureReply(heard);
    }
    if (heard.size() < 3) {
        return std::nullopt;
    }
    const std::uint8_t address = request[0];
    const std::uint8_t function = request[1];
    const bool exception = heard[1] == (function | orvell::kExceptionBit);
    // A byte count of 4 makes a reply of 9 bytes.
    const std::size_t length = exception ? kExceptionReplySize : kReadReplyOverhead + heard[2];
    if (heard.size() < length) {
        return std::nullopt;
    }
    // The CRC is looked for at the end of the span, so later bytes must be cut off first.
    const auto reply = heard.first(length);
    if (!crcMatches(reply)) {
        return ReplyOutcome::CrcFailure;
    }
    if (reply[0] != address) {
        return ReplyOutcome::WrongReply;
    }
    if (exception) {
        return ReplyOutcome::Exception;
    }
    // A read of 2 registers must bring 4 bytes.
    const bool asked = reply[1] == function && reply[2] == 2 * wordAt(request, 4);
    return asked ? ReplyOutcome::Answered : ReplyOutcome::WrongReply;
}

}  // namespace orvell::sim
