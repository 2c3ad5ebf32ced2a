/*
 * Tells from reads already made whether nobody, one or several instruments answer at an address.
 * presenceIn judges one read, looking for signs of several before it accepts a single reply;
 * presenceAt combines the verdicts and stops at the first Several. With one read answered and one
 * silent, the result is Nobody.
 */
#include "cli/steps/presence.h"

#include <algorithm>

#include "cli/exchange/reply_verdict.h"

namespace orvell::cli {

Presence presenceIn(const Exchange& read, std::uint8_t address) {
    if (!read.garbage.empty()) {
        return {Presence::Kind::Several,
                causeText(judgeExchange({.garbage = read.garbage}, false), {})};
    }
    const auto answersHere = [&](const Frame& frame) {
        // Other addresses, other functions and a gateway's word that nobody answered do not count,
        // whether they came as the reply or as a stray.
        return frame.front() == address && answersARead(frame) && !saysNobodyAnswered(frame);
    };
    const bool second = std::any_of(read.strays.begin(), read.strays.end(), [&](const auto& f) {
        return !f.beforeRequest && answersHere(f.bytes);
    });
    if (second) {
        return {Presence::Kind::Several,
                "two replies from address " + std::to_string(address) + " to one request"};
    }
    if (read.reply && answersHere(read.reply->bytes)) {
        return {Presence::Kind::One};
    }
    return {};
}

Presence presenceAt(std::span<const Exchange> reads, std::uint8_t address) {
    bool everyReadAnswered = !reads.empty();
    for (const Exchange& read : reads) {
        Presence presence = presenceIn(read, address);
        if (presence.kind == Presence::Kind::Several) {
            return presence;
        }
        everyReadAnswered = everyReadAnswered && presence.kind == Presence::Kind::One;
    }
    return {everyReadAnswered ? Presence::Kind::One : Presence::Kind::Nobody, {}};
}

}  // namespace orvell::cli
