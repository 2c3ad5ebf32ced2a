#include "cli/commands/commands.h"
#include "cli/exchange/bus_link.h"
#include "cli/exchange/open_port.h"
#include "cli/exit_status.h"
#include "cli/output/output.h"
#include "cli/output/warnings.h"
#include "cli/steps/identity_query.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

// Who the device at ADDR says it is: its device identification, or its server ID.
int runInfo(const Arguments& a, Console& console) {
    const auto trace = traceIf(a.trace, console.err);
    CnComm comm;
    Warnings warnings(console.err);
    if (const auto problem = openForCommand(comm, a, warnings)) {
        return failWith(console, a.json, *problem, kBadUsage);
    }
    BusLink link(comm, a.line, trace.get());
    link.stopWhen(console.stopRequested);
    const std::chrono::microseconds wait = replyWait(a);
    const std::uint8_t address = a.addresses.front();
    const IdentityQuery query = askIdentity(link, address, wait);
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
