#include "cli/bus_link.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/instrument.h"
#include "cli/open_port.h"
#include "cli/output.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

// The primary value first: the AA query that follows it is answered by the
// instrument that last heard a request addressed to it, this one.
int runRead(const Arguments& a, Console& console) {
    CnComm comm;
    if (const auto problem = openPort(comm, a.port, a.portText, a.line)) {
        return failWith(console, a.json, *problem, kBadUsage);
    }
    BusLink link(comm, a.line);
    const std::chrono::microseconds wait = replyWait(a, a.line);
    const std::uint8_t address = a.addresses.front();
    ReadResult result{.address = address};
    const Exchange value = askPrimaryValue(link, address, wait);
    result.value = primaryValueIn(passedReply(value), address);
    if (result.value) {
        result.temperature = temperatureIn(passedReply(askTemperature(link, address, wait)));
    }
    result.registers = commRegistersIn(passedReply(askCommRegisters(link, address, wait)), address);
    if (!result.value && !result.registers) {
        return failWith(
            console, a.json,
            "address " + std::to_string(address) + " does not answer at " + lineText(a.line),
            kNoAnswer);
    }
    printRead(console.out, result, a.json);
    return result.value && result.temperature && result.registers ? kDone : kNoAnswer;
}

}  // namespace orvell::cli
