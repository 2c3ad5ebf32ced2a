#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "cli/exchange/exchange.h"

namespace orvell::cli {

// What one request's answer comes to, and why when it is no reply.
struct ReplyVerdict {
    enum class Cause {
        Answered,     // the reply came, and it says what was asked
        Refused,      // an exception reply: `code`
        Unfit,        // a reply from the instrument that does not fit the request
        TimedOut,     // nothing at all within the wait
        BadCrc,       // a frame of the right length whose CRC fails
        Garbled,      // bytes that make no frame
        WrongSender,  // a frame, but from `sender`, or not to this request
        LineLost,     // the port's far end went away
        Stopped,      // the operator stopped the command before a reply came
    };
    Cause cause = Cause::TimedOut;
    std::uint8_t code = 0;    // Refused: the exception code
    std::uint8_t sender = 0;  // WrongSender
    std::size_t bytes = 0;    // Garbled, BadCrc: how many arrived
    bool operator==(const ReplyVerdict&) const = default;
};

// Whether bytes that made no frame are one damaged Modbus reply: the length
// its function gives it, but a CRC that fails.
bool isDamagedReply(std::span<const std::uint8_t> bytes);

// Judges what was heard: the expected reply first (a refusal is a reply),
// then the bytes that made no frame, then another sender's frame. `fits` says
// whether the reply holds what the request asked for.
ReplyVerdict judgeExchange(const Exchange& exchange, bool fits);

// The cause in a few words: "no reply within 300 ms", "refused: exception 2
// (illegal data address)", "a reply with a bad CRC (...)". Empty for Answered.
std::string causeText(const ReplyVerdict& verdict, std::chrono::microseconds wait);

// The exit status a failure of this cause ends a command with: 2 for a lost
// line (a port error), 130 for a stop, 1 for everything the instrument or the
// bus did.
int exitStatusOf(const ReplyVerdict& verdict);

}  // namespace orvell::cli
