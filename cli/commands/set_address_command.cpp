#include "cli/commands/commands.h"
#include "cli/exchange/instrument.h"
#include "cli/exit_status.h"
#include "cli/output/output.h"
#include "cli/steps/address_change.h"
#include "cli/steps/command_bus.h"
#include "cli/steps/presence.h"

namespace orvell::cli {

// Nothing is written while the old address does not answer or anything at all
// answers at the new one (within the full wait, twice). The echo may come from
// the old address (most devices answer, then move) or from the new one; the
// read-back at the new address confirms the change either way.
int runSetAddress(const Arguments& a, Console& console) {
    const std::uint8_t oldAddress = a.addresses[0];
    const std::uint8_t newAddress = a.addresses[1];
    const auto fail = [&](const std::string& text, int status) {
        return failWith(console, a.json, text, status);
    };
    const auto bus = CommandBus::open(a, console);
    if (!bus) {
        return kBadUsage;
    }
    const std::chrono::microseconds wait = replyWait(a);
    const AddressUse atNew = addressUse(bus->link(), newAddress, wait);
    if (atNew.kind == AddressUse::Kind::LineLost) {
        return fail(a.portText + ": " + addressUseText(atNew, newAddress, wait), kBadUsage);
    }
    if (atNew.kind != AddressUse::Kind::Silent) {
        return fail(addressUseText(atNew, newAddress, wait) + ": give another new address",
                    kForbidden);
    }
    // A refusal of the read tells of the instrument as well as a value does;
    // a second instrument there would take the new address too.
    const std::string oldText = "address " + std::to_string(oldAddress);
    const Answer<float> atOld = readPrimaryValue(bus->link(), oldAddress, wait, Listen::WholeWait);
    const Presence presence = presenceIn(atOld.exchange, oldAddress);
    if (presence.kind == Presence::Kind::Several) {
        return fail("two or more instruments answer at " + oldText + " (" + presence.cause +
                        "): nothing written; disconnect all but one",
                    kNoAnswer);
    }
    if (presence.kind == Presence::Kind::Nobody) {
        return fail(oldText + " at " + lineText(a.line) + ": " + causeText(atOld.verdict, wait),
                    exitStatusOf(atOld.verdict));
    }
    const AddressChange change = changeAddress(bus->link(), oldAddress, newAddress, wait);
    if (change.failure) {
        return fail(change.failure->text, change.failure->status);
    }
    printChange(
        console.out,
        {.what = "set-address",
         .address = newAddress,
         .confirmed = true,
         .message = oldText + " is now " + std::to_string(newAddress) + " (" +
                    (change.echoedFrom ? "echoed from address " + std::to_string(*change.echoedFrom)
                                       : "no echo heard") +
                    ", read back)",
         .oldAddress = oldAddress},
        a.json);
    return kDone;
}

}  // namespace orvell::cli
