#include "cli/steps/address_change.h"
#include "cli/exchange/bus_link.h"
#include "cli/commands/commands.h"
#include "cli/exit_status.h"
#include "cli/exchange/instrument.h"
#include "cli/exchange/open_port.h"
#include "cli/output/output.h"
#include "cli/output/warnings.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

// Nothing is written while the old address does not answer or anything at all
// answers at the new one (within the full wait, twice). The echo may come from
// the old address (most devices answer, then move) or from the new one; the
// read-back at the new address confirms the change either way.
int runSetAddress(const Arguments& a, Console& console) {
    const auto trace = traceIf(a.trace, console.err);
    const std::uint8_t oldAddress = a.addresses[0];
    const std::uint8_t newAddress = a.addresses[1];
    const auto fail = [&](const std::string& text, int status) {
        return failWith(console, a.json, text, status);
    };
    CnComm comm;
    Warnings warnings(console.err);
    if (const auto problem = openForCommand(comm, a, warnings)) {
        return fail(*problem, kBadUsage);
    }
    BusLink link(comm, a.line, trace.get());
    link.stopWhen(console.stopRequested);
    const std::chrono::microseconds wait = replyWait(a);
    const AddressUse atNew = addressUse(link, newAddress, wait);
    if (atNew.kind == AddressUse::Kind::LineLost) {
        return fail(a.portText + ": " + addressUseText(atNew, newAddress, wait), kBadUsage);
    }
    if (atNew.kind != AddressUse::Kind::Free) {
        return fail(addressUseText(atNew, newAddress, wait) + ": give another new address",
                    kForbidden);
    }
    // A refusal of the read tells of the instrument as well as a value does.
    const std::string oldText = "address " + std::to_string(oldAddress);
    const Answer<float> atOld = readPrimaryValue(link, oldAddress, wait);
    if (!atOld.exchange.reply) {
        return fail(oldText + " at " + lineText(a.line) + ": " + causeText(atOld.verdict, wait),
                    exitStatusOf(atOld.verdict));
    }
    const AddressChange change = changeAddress(link, oldAddress, newAddress, wait);
    if (change.failure) {
        return fail(change.failure->text, change.failure->status);
    }
    printChange(
        console.out,
        {.what = "set-address",
         .address = newAddress,
         .confirmed = true,
         .message = oldText + " is now " + std::to_string(newAddress) + " (echoed from address " +
                    std::to_string(*change.echoedFrom) + ", read back)",
         .oldAddress = oldAddress},
        a.json);
    return kDone;
}

}  // namespace orvell::cli
