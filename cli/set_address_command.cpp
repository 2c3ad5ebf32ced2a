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

namespace {

bool answers(const Exchange& exchange) {
    return exchange.outcome != Exchange::Outcome::Silent;
}

}  // namespace

// Nothing is written while the old address is silent or the new one taken.
int runSetAddress(const Arguments& a, Console& console) {
    const std::uint8_t oldAddress = a.addresses[0];
    const std::uint8_t newAddress = a.addresses[1];
    const auto fail = [&](const std::string& text, int status) {
        return failWith(console, a.json, text, status);
    };
    CnComm comm;
    if (const auto problem = openPort(comm, a.port, a.portText, a.line)) {
        return fail(*problem, kBadUsage);
    }
    BusLink link(comm, a.line);
    const std::chrono::microseconds wait = replyWait(a, a.line);
    if (answers(askPrimaryValue(link, newAddress, wait))) {
        return fail(
            "address " + std::to_string(newAddress) + " already answers: give another new address",
            kBadUsage);
    }
    if (!answers(askPrimaryValue(link, oldAddress, wait))) {
        return fail(
            "address " + std::to_string(oldAddress) + " does not answer at " + lineText(a.line),
            kNoAnswer);
    }
    const Exchange echo = writeSlaveAddress(link, oldAddress, newAddress, wait);
    const bool echoed = echoesWrite(passedReply(echo), newAddress, kAddressRegister, 1);
    if (const auto refusal = writeRefusal(echo, newAddress, echoed)) {
        return fail("set-address " + std::to_string(oldAddress) + " to " +
                        std::to_string(newAddress) + ": " + *refusal,
                    kNoAnswer);
    }
    const auto registers =
        commRegistersIn(passedReply(askCommRegisters(link, newAddress, wait)), newAddress);
    if (!registers || registers->address != newAddress) {
        return fail("address " + std::to_string(newAddress) +
                        " does not confirm the change on reading back",
                    kNoAnswer);
    }
    printChange(console.out,
                {"set-address", newAddress, true,
                 "address " + std::to_string(oldAddress) + " is now " + std::to_string(newAddress) +
                     " (read back)"},
                a.json);
    return kDone;
}

}  // namespace orvell::cli
