#include "cli/commands/commands.h"
#include "cli/exchange/instrument.h"
#include "cli/exit_status.h"
#include "cli/output/output.h"
#include "cli/steps/command_bus.h"
#include "cli/steps/line_change.h"

namespace orvell::cli {

// The instrument answers the write at its old settings and takes the new ones
// after it; the port follows and a read at the new settings confirms. A
// gateway holds its own line: there the change is echoed but cannot be read
// back until the gateway's line is changed to match.
int runSetLine(const Arguments& a, Console& console) {
    const std::uint8_t address = a.addresses[0];
    const std::string addressText = "address " + std::to_string(address);
    const auto fail = [&](const std::string& text, int status) {
        return failWith(console, a.json, text, status);
    };
    const auto bus = CommandBus::open(a, console);
    if (!bus) {
        return kBadUsage;
    }
    const std::chrono::microseconds wait = replyWait(a);
    // A refusal of the read tells of the instrument as well as its registers do.
    const Answer<CommRegisters> before = readCommRegisters(bus->link(), address, wait);
    if (!before.exchange.reply) {
        const std::string hint =
            before.verdict.cause == ReplyVerdict::Cause::TimedOut
                ? "; an instrument at other settings is reached with --line-baud and "
                  "--line-parity (the settings it runs at now), found with scan --sweep"
                : "";
        return fail(
            addressText + " at " + lineText(a.line) + ": " + causeText(before.verdict, wait) + hint,
            exitStatusOf(before.verdict));
    }
    const LineChange change =
        changeLine(bus->comm(), bus->link(), a.portText, address, a.newLine, wait);
    if (change.portWarning) {
        bus->warnings().say(*change.portWarning);
    }
    if (change.failure) {
        return fail(change.failure->text, change.failure->status);
    }
    if (change.throughGateway) {
        printChange(console.out,
                    {"set-line", address, false,
                     addressText + " took " + lineText(a.newLine) +
                         " (echoed, not read back): the gateway holds its own line at the old "
                         "settings; set the gateway's serial port to " +
                         lineText(a.newLine) + " (its setup page or tool), then read " +
                         a.portText + " " + std::to_string(address)},
                    a.json);
        return kDone;
    }
    const std::string portNote =
        change.portWarning ? "; the port itself runs " + lineText({a.newLine.baudRate, 0}) : "";
    printChange(console.out,
                {"set-line", address, true,
                 addressText + " now runs at " + lineText(a.newLine) +
                     " (read back from its registers" + portNote + ")"},
                a.json);
    return kDone;
}

}  // namespace orvell::cli
