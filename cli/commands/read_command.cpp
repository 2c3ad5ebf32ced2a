/*
 * Reads one instrument's value, registers and, unless switched off, temperature, then prints what
 * was obtained. Outcomes are tested in order: a stop, then a lost line or nothing read, then a
 * result that may be partial.
 */
#include "cli/commands/commands.h"
#include "cli/exit_status.h"
#include "cli/output/output.h"
#include "cli/steps/command_bus.h"
#include "cli/steps/instrument_reading.h"

namespace orvell::cli {

// The registers first; the AA query last (see readInstrument). A value or
// registers that could not be read are said as warnings; with neither, the
// read fails with the value's cause.
int runRead(const Arguments& a, Console& console) {
    const auto bus = CommandBus::open(a, console);
    if (!bus) {
        return kBadUsage;
    }
    const std::chrono::microseconds wait = replyWait(a);
    const std::uint8_t address = a.addresses.front();
    const InstrumentReading reading = readInstrument(bus->link(), address, wait, !a.noTemperature);
    const ReadResult& result = reading.result;
    // Tested before the result is judged, so that an interrupted read is reported as stopped and
    // not as a missing answer.
    if (bus->link().stopped()) {
        return failWith(console, a.json,
                        "address " + std::to_string(address) + ": stopped before it was read whole",
                        kStopped);
    }
    // A lost line fails the command even if the registers were read before it.
    if (reading.valueVerdict.cause == ReplyVerdict::Cause::LineLost ||
        (!result.value && !result.registers)) {
        return failWith(console, a.json,
                        "address " + std::to_string(address) + " at " + lineText(a.line) + ": " +
                            causeText(reading.valueVerdict, wait),
                        exitStatusOf(reading.valueVerdict));
    }
    printRead(console.out, result, a.json);
    // An empty cause means there is nothing to tell.
    const auto tell = [&](const char* what, const std::string& cause) {
        if (!cause.empty()) {
            bus->warnings().say("address " + std::to_string(address) + ", " + what + ": " + cause);
        }
    };
    tell("value", result.valueCause);
    tell("registers", result.registersCause);
    tell("temperature", result.temperatureCause);
    // A partial result is printed yet still ends with kNoAnswer. A missing temperature only gives
    // a warning and leaves the status alone.
    return result.value && result.registers ? kDone : kNoAnswer;
}

}  // namespace orvell::cli
