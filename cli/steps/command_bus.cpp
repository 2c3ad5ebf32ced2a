/*
 * Sets up the port, warnings, trace and link that a command works with, and hands them over only
 * when the port opened.
 */
#include "cli/steps/command_bus.h"

#include "cli/exchange/open_port.h"
#include "cli/exit_status.h"
#include "cli/output/output.h"

namespace orvell::cli {

CommandBus::CommandBus(const Arguments& a, Console& console)
    : trace_(traceIf(a.trace, console.err)), warnings_(console.err) {}

std::unique_ptr<CommandBus> CommandBus::open(const Arguments& a, Console& console, Stop stop) {
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<CommandBus> bus(new CommandBus(a, console));
    if (const auto problem = openForCommand(bus->comm_, a, bus->warnings_)) {
        failWith(console, a.json, *problem, kBadUsage);
        return nullptr;
    }
    // Filled on every path that returns a bus, which link() relies on when it dereferences the
    // optional.
    bus->link_.emplace(bus->comm_, a.line, bus->trace_.get());
    if (stop == Stop::CutsExchange) {
        bus->link_->stopWhen(console.stopRequested);
    }
    return bus;
}

}  // namespace orvell::cli
