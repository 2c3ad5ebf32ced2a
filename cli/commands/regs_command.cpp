#include "cli/exchange/bus_link.h"
#include "cli/commands/commands.h"
#include "cli/exit_status.h"
#include "cli/exchange/open_port.h"
#include "cli/output/output.h"
#include "cli/exchange/register_access.h"
#include "cli/output/warnings.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

// Any registers of any device, holding or input, shown in the format asked for.
int runRegs(const Arguments& a, Console& console) {
    const auto trace = traceIf(a.trace, console.err);
    const Frame request = *registerRequest(a).frame;
    CnComm comm;
    Warnings warnings(console.err);
    if (const auto problem = openForCommand(comm, a, warnings)) {
        return failWith(console, a.json, *problem, kBadUsage);
    }
    BusLink link(comm, a.line, trace.get());
    link.stopWhen(console.stopRequested);
    const std::chrono::microseconds wait = replyWait(a);
    const Answer<std::vector<std::uint16_t>> read = readRegisters(link, request, wait);
    const auto first = static_cast<std::uint16_t>(a.firstRegister);
    if (!read.value) {
        return failWith(
            console, a.json,
            "address " + std::to_string(a.addresses.front()) + ", " +
                registerRangeText(a.table, first, static_cast<std::size_t>(a.registerCount)) +
                " at " + lineText(a.line) + ": " + causeText(read.verdict, wait),
            exitStatusOf(read.verdict));
    }
    printRegisters(console.out,
                   {.address = a.addresses.front(),
                    .table = a.table,
                    .first = first,
                    .format = a.format,
                    .registers = *read.value},
                   a.json);
    return kDone;
}

}  // namespace orvell::cli
