/*
 * Changes the baud rate and parity of one instrument and checks that the change took hold. The
 * order is fixed: a read at the old line, the write, the port and link moved to the new line, a
 * read there. Each step that fails ends the command through the fail lambda, with a message and an
 * exit status.
 */
#include "cli/bus_link.h"
#include "cli/change_outcome.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/instrument.h"
#include "cli/open_port.h"
#include "cli/output.h"
#include "modbus/registers.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

// The instrument answers the write at its old settings and takes the new ones
// after it; the port follows (a gateway keeps its own line), and a read at the
// new settings confirms.
int runSetLine(const Arguments& a, Console& console) {
    const std::uint8_t address = a.addresses[0];
    const auto fail = [&](const std::string& text, int status) {
        return failWith(console, a.json, text, status);
    };
    CnComm comm;
    if (const auto problem = openPort(comm, a.port, a.portText, a.line)) {
        return fail(*problem, kBadUsage);
    }
    BusLink link(comm, a.line);
    const std::chrono::microseconds wait = replyWait(a, a.line);
    // Only silence stops the command here, before anything has been written.
    if (askCommRegisters(link, address, wait).outcome == Exchange::Outcome::Silent) {
        return fail(
            "address " + std::to_string(address) + " does not answer at " + lineText(a.line),
            kNoAnswer);
    }
    const Exchange echo = writeLine(link, address, a.newLine, wait);
    const bool echoed =
        echoesWrite(passedReply(echo), address, kParityRegister, kCommRegisterCount);
    if (const auto refusal = writeRefusal(echo, address, echoed)) {
        return fail("set-line " + std::to_string(address) + ": " + *refusal, kNoAnswer);
    }
    // The port moves only once the write was taken, since the echo is still due at the old
    // settings.
    if (const auto problem = applyLine(comm, a.portText, a.newLine)) {
        return fail(*problem, kBadUsage);
    }
    link.setLine(a.newLine);
    // Worked out anew, because the wait depends on the line as well as on the arguments.
    const std::chrono::microseconds newWait = replyWait(a, a.newLine);
    const auto registers =
        commRegistersIn(passedReply(askCommRegisters(link, address, newWait)), address);
    // Confirmed means registers that can be read, the same parity and the same baud rate. The
    // register holds a code, so the wanted rate is turned into its code before comparing.
    if (!registers || registers->parity != a.newLine.parity ||
        registers->baudCode != baudCodeOf(a.newLine.baudRate)) {
        return fail("address " + std::to_string(address) + " does not confirm " +
                        lineText(a.newLine) + " on reading back",
                    kNoAnswer);
    }
    printChange(console.out,
                {"set-line", address, true,
                 "address " + std::to_string(address) + " now runs at " + lineText(a.newLine) +
                     " (read back)"},
                a.json);
    return kDone;
}

}  // namespace orvell::cli
