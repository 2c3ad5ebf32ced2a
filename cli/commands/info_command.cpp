/*
 * Asks one device for its identity and prints it as text or JSON. The bus must open first; the
 * query then yields both the identity to show and the verdict that sets the exit status on
 * failure.
 */
#include "cli/commands/commands.h"
#include "cli/exit_status.h"
#include "cli/output/output.h"
#include "cli/steps/command_bus.h"
#include "cli/steps/identity_query.h"

namespace orvell::cli {

// Who the device at ADDR says it is: its device identification, or its server ID.
int runInfo(const Arguments& a, Console& console) {
    const auto bus = CommandBus::open(a, console);
    if (!bus) {
        return kBadUsage;
    }
    const std::chrono::microseconds wait = replyWait(a);
    const std::uint8_t address = a.addresses.front();
    const IdentityQuery query = askIdentity(bus->link(), address, wait);
    // Without an identification, the identity's own text serves as the reason in the message.
    if (!identified(query.identity)) {
        return failWith(console, a.json,
                        "address " + std::to_string(address) + " at " + lineText(a.line) + ": " +
                            identityText(query.identity),
                        exitStatusOf(query.verdict));
    }
    printIdentity(console.out, address, query.identity, a.json);
    return kDone;
}

}  // namespace orvell::cli
