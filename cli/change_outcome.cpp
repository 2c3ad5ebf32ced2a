/*
 * Puts the result of a write into one line for the operator, relying on the caller to have
 * compared the echo already.
 */
#include "cli/change_outcome.h"

#include "cli/replies.h"

namespace orvell::cli {

std::optional<std::string> writeRefusal(const Exchange& reply, std::uint8_t answeringAddress,
                                        bool echoed) {
    if (echoed) {
        return std::nullopt;
    }
    switch (reply.outcome) {
        case Exchange::Outcome::Silent:
            return "no reply to the write";
        case Exchange::Outcome::Garbled:
            return "a garbled reply to the write";
        case Exchange::Outcome::Reply:
            break;
    }
    // The reply's own address is passed, so an exception counts as a refusal whichever address it
    // came from. front() needs the bytes that a Reply holds.
    if (const auto code = exceptionIn(reply.bytes, reply.bytes.front())) {
        return "the instrument refused the write (exception code " + std::to_string(*code) + ")";
    }
    return "an unexpected reply to the write from address " + std::to_string(reply.bytes.front()) +
           " (expected " + std::to_string(answeringAddress) + ")";
}

}  // namespace orvell::cli
