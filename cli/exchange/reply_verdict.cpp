/*
 * Reduces one exchange to a single cause, then gives that cause its wording and its exit status.
 * judgeExchange goes through the evidence in a fixed order and returns at the first match, so an
 * exchange with several troubles reports just the earliest in that order. The verdict carries the
 * code, sender or byte count that causeText puts in its message, so neither later step needs the
 * exchange again.
 */
#include "cli/exchange/reply_verdict.h"

#include <array>
#include <cstdio>

#include "cli/exit_status.h"
#include "modbus/exception_name.h"
#include "modbus/frame_length.h"
#include "modbus/frames.h"

namespace orvell::cli {

// Two replies at once on the wire arrive as one frame of the right length
// whose CRC fails, as does a reply that noise hit: bytes that made no frame
// yet have the length a reply's function gives them.
bool isDamagedReply(std::span<const std::uint8_t> bytes) {
    // With fewer than three bytes there is too little to judge, and bytes[1] below may not exist.
    if (bytes.size() < 3) {
        return false;
    }
    const std::optional<FrameLength> length = replyLength(bytes[1]);
    // An unknown function gives no length to compare with, and a count byte that never arrived
    // cannot be read.
    if (!length || (length->byteCountAt && *length->byteCountAt >= bytes.size())) {
        return false;
    }
    // Where the function has a count byte, its value is added to the fixed part. With a fixed part
    // of 5 and a count byte of 4, nine bytes received match and eight do not.
    const std::size_t implied =
        length->fixed + (length->byteCountAt ? std::size_t{bytes[*length->byteCountAt]} : 0);
    return implied == bytes.size();
}

namespace {

std::string waitText(std::chrono::microseconds time) {
    std::array<char, 32> text{};
    // %g drops trailing zeros: 300000 microseconds print as 300, and 1500 as 1.5.
    std::snprintf(text.data(), text.size(), "%g", static_cast<double>(time.count()) / 1000.0);
    return text.data();
}

}  // namespace

ReplyVerdict judgeExchange(const Exchange& exchange, bool fits) {
    if (exchange.reply) {
        const Frame& reply = exchange.reply->bytes;
        // Tested before the exception bit, so that a gateway's word that nobody answered ends as
        // NoPath and not as a refusal by the instrument.
        if (saysNobodyAnswered(reply)) {
            return {.cause = ReplyVerdict::Cause::NoPath, .code = reply[2]};
        }
        // An exception reply sets the top bit of the function, 0x83 for a refused 0x03, and the
        // code follows it. `fits` plays no part for a refusal.
        if ((reply[1] & kExceptionBit) != 0) {
            return {.cause = ReplyVerdict::Cause::Refused, .code = reply[2]};
        }
        return {.cause = fits ? ReplyVerdict::Cause::Answered : ReplyVerdict::Cause::Unfit,
                .bytes = reply.size()};
    }
    // A lost line outranks a stop: with both flags set the command ends with kBadUsage, not
    // kStopped.
    if (exchange.lineLost) {
        return {.cause = ReplyVerdict::Cause::LineLost};
    }
    if (exchange.stopped) {
        return {.cause = ReplyVerdict::Cause::Stopped};
    }
    // Garbage outranks strays, so a damaged reply is reported even when another sender's frame was
    // heard in the same wait.
    if (!exchange.garbage.empty()) {
        return {.cause = isDamagedReply(exchange.garbage) ? ReplyVerdict::Cause::BadCrc
                                                          : ReplyVerdict::Cause::Garbled,
                .bytes = exchange.garbage.size()};
    }
    // Only the first stray is named; its first byte is the address it came from.
    if (!exchange.strays.empty()) {
        return {.cause = ReplyVerdict::Cause::WrongSender,
                .sender = exchange.strays.front().bytes.front()};
    }
    return {.cause = ReplyVerdict::Cause::TimedOut};
}

// `wait` appears only in the TimedOut text and should be the wait the request was sent with.
// std::to_string takes the byte-sized code and sender as integers, so they print as numbers and
// not as characters.
std::string causeText(const ReplyVerdict& verdict, std::chrono::microseconds wait) {
    switch (verdict.cause) {
        case ReplyVerdict::Cause::Answered:
            return {};
        case ReplyVerdict::Cause::Refused:
            return "refused: exception " + std::to_string(verdict.code) + " (" +
                   exceptionName(verdict.code) + ")";
        case ReplyVerdict::Cause::NoPath:
            return "no reply through the gateway: exception " + std::to_string(verdict.code) +
                   " (" + exceptionName(verdict.code) + ")";
        case ReplyVerdict::Cause::Unfit:
            return "a reply that does not fit the request (" + std::to_string(verdict.bytes) +
                   " bytes)";
        case ReplyVerdict::Cause::TimedOut:
            return "no reply within " + waitText(wait) + " ms";
        case ReplyVerdict::Cause::BadCrc:
            return "a reply with a bad CRC (noise on the line, or two instruments at one address "
                   "answering at once)";
        case ReplyVerdict::Cause::Garbled:
            return "a garbled reply (" + std::to_string(verdict.bytes) +
                   " bytes that make no frame: noise, or two instruments answering at once)";
        case ReplyVerdict::Cause::WrongSender:
            return "a frame from address " + std::to_string(verdict.sender) +
                   ", not the reply to this request";
        case ReplyVerdict::Cause::LineLost:
            return "the line is lost (adapter pulled out, or the gateway closed the connection: "
                   "restarted, or serving another client, where it serves one at a time)";
        case ReplyVerdict::Cause::Stopped:
            return "stopped";
    }
    return {};
}

int exitStatusOf(const ReplyVerdict& verdict) {
    switch (verdict.cause) {
        case ReplyVerdict::Cause::Answered:
            return kDone;
        case ReplyVerdict::Cause::LineLost:
            return kBadUsage;
        case ReplyVerdict::Cause::Stopped:
            return kStopped;
        // Refused, NoPath, Unfit, TimedOut, BadCrc, Garbled and WrongSender land here, and so
        // would a cause added later without a case of its own.
        default:
            return kNoAnswer;
    }
}

}  // namespace orvell::cli
