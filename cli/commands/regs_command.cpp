/*
 * Reads one range of registers from one device and prints it in the chosen format. The request
 * frame is built from the arguments before the bus is opened, then sent once the link is there;
 * the answer is either printed or turned into a failure message and status.
 */
#include "cli/commands/commands.h"
#include "cli/exchange/register_access.h"
#include "cli/exit_status.h"
#include "cli/output/output.h"
#include "cli/steps/command_bus.h"

namespace orvell::cli {

// Any registers of any device, holding or input, shown in the format asked for.
int runRegs(const Arguments& a, Console& console) {
    // The arguments must already describe a valid request, since the frame is taken here without a
    // test.
    const Frame request = *registerRequest(a).frame;
    const auto bus = CommandBus::open(a, console);
    if (!bus) {
        return kBadUsage;
    }
    const std::chrono::microseconds wait = replyWait(a);
    const Answer<std::vector<std::uint16_t>> read = readRegisters(bus->link(), request, wait);
    const auto first = static_cast<std::uint16_t>(a.firstRegister);
    // The range is read whole or not at all: without a value no registers are printed, and the
    // message names the range that was asked for.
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
