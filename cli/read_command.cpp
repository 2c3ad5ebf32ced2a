/*
 * Reads one instrument's value, communication registers and, unless declined, temperature, and
 * prints them as one result. The requests go out one after another over a single link, each with
 * the same wait. A lost line at the first request, or no answer to both of the first two, ends the
 * command with an error; otherwise what was read is printed, and the causes of what is missing
 * follow as warnings.
 */
#include "cli/bus_link.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/instrument.h"
#include "cli/open_port.h"
#include "cli/output.h"
#include "cli/warnings.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

// The registers first; the AA query last, once the line has been quiet, where
// an instrument that does not know it (most devices of other makers) costs one
// wait and never the next request. It is answered by the instrument that last
// heard a Modbus request addressed to it: this one.
int runRead(const Arguments& a, Console& console) {
    // Declared before the link, which keeps a plain pointer to it, so that it is destroyed after
    // the link.
    const auto trace = traceIf(a.trace, console.err);
    CnComm comm;
    const AppliedLine opened = openPort(comm, a.port, a.portText, a.line);
    if (opened.problem) {
        return failWith(console, a.json, *opened.problem, kBadUsage);
    }
    Warnings warnings(console.err);
    if (opened.warning) {
        warnings.say(*opened.warning);
    }
    BusLink link(comm, a.line, trace.get());
    const std::chrono::microseconds wait = replyWait(a);
    // Needs at least one address in the arguments; further ones are not read.
    const std::uint8_t address = a.addresses.front();
    const auto failed = [&](const ReplyVerdict& verdict) {
        return failWith(console, a.json,
                        "address " + std::to_string(address) + " at " + lineText(a.line) + ": " +
                            causeText(verdict, wait),
                        exitStatusOf(verdict));
    };
    ReadResult result{.address = address};
    const Answer<float> value = readPrimaryValue(link, address, wait);
    result.value = value.value;
    // On a lost line the other requests are not tried.
    if (value.verdict.cause == ReplyVerdict::Cause::LineLost) {
        return failed(value.verdict);
    }
    const Answer<CommRegisters> registers = readCommRegisters(link, address, wait);
    result.registers = registers.value;
    // Either answer is enough to go on. With neither, the value's cause is the one reported, and
    // the temperature is not asked for.
    if (!result.value && !result.registers) {
        return failed(value.verdict);
    }
    if (!a.noTemperature) {
        const Answer<float> temperature = readTemperature(link, wait);
        result.temperature = temperature.value;
        if (!temperature.value) {
            // The cause is kept in the result as well, so that printRead() has it before the
            // warnings are said.
            result.temperatureCause =
                causeText(temperature.verdict, wait) +
                (temperature.verdict.cause == ReplyVerdict::Cause::TimedOut
                     ? " (an instrument that does not know the temperature query stays silent)"
                     : "");
        }
    }
    if (!result.value) {
        result.valueCause = causeText(value.verdict, wait);
    }
    if (!result.registers) {
        result.registersCause = causeText(registers.verdict, wait);
    }
    printRead(console.out, result, a.json);
    // An empty cause means the item was read or not asked for, and nothing is said.
    const auto tell = [&](const char* what, const std::string& cause) {
        if (!cause.empty()) {
            warnings.say("address " + std::to_string(address) + ", " + what + ": " + cause);
        }
    };
    tell("value", result.valueCause);
    tell("registers", result.registersCause);
    tell("temperature", result.temperatureCause);
    // A missing temperature alone still counts as done; a missing value or missing registers does
    // not, although the rest was printed.
    return result.value && result.registers ? kDone : kNoAnswer;
}

}  // namespace orvell::cli
