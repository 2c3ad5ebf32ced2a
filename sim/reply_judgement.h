#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace orvell::sim {

// What a master makes of the reply to one of its requests.
enum class ReplyOutcome {
    Answered,    // the reply asked for
    Exception,   // an exception reply from the address asked
    CrcFailure,  // a reply whose CRC fails
    WrongReply,  // a reply with a right CRC, but not to this request (another address, function
                 // or byte count), or a temperature reply that is not one
    TimedOut,    // no whole reply within the master's time-out
};

// Judges the bytes heard since a read request (0x03 or 0x04) or the temperature query went out,
// as a master does: once they hold a whole reply by the length that its first bytes tell (an
// exception reply 5 bytes, a read reply 5 plus its byte count, a temperature reply 8). Nothing
// while more bytes are needed; bytes beyond the reply do not count.
std::optional<ReplyOutcome> judgeReply(std::span<const std::uint8_t> request,
                                       std::span<const std::uint8_t> heard);

}  // namespace orvell::sim
