/*
 * Moves an instrument to new line settings and brings the port after it. The order matters: the
 * write is echoed at the old settings, then the port and the link switch, and then a read at the
 * new settings checks the registers. A failure at any step fills `failure` and returns, without
 * undoing the steps before it.
 */
#include "cli/steps/line_change.h"

#include "cli/exit_status.h"
#include "cli/exchange/instrument.h"
#include "cli/exchange/open_port.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

LineChange changeLine(CnComm& comm, BusLink& link, const std::string& portText,
                      std::uint8_t address, const LineChoice& line,
                      std::chrono::microseconds wait) {
    LineChange change;
    // Lives until the function returns, so it spans the write, the switch of the port and the
    // read-back.
    const BusLink::WriteUnderWay underWay(link);
    const Answer<std::uint8_t> echo = writeLine(link, address, line, wait);
    if (echo.verdict.cause != ReplyVerdict::Cause::Answered) {
        change.failure = {
            "set-line " + std::to_string(address) + ": " + causeText(echo.verdict, wait),
            exitStatusOf(echo.verdict)};
        return change;
    }
    if (comm.IsGateway()) {
        change.throughGateway = true;
        return change;
    }
    const AppliedLine applied = applyLine(comm, portText, line);
    if (applied.problem) {
        change.failure = {*applied.problem, kBadUsage};
        return change;
    }
    change.portWarning = applied.warning;
    // The link must know the new line before the read below, which is the first request sent at
    // these settings.
    link.setLine(line);
    const std::string unconfirmed = "address " + std::to_string(address) + " does not confirm " +
                                    lineText(line) + " on reading back: ";
    const Answer<CommRegisters> after = readCommRegisters(link, address, wait);
    if (!after.value) {
        change.failure = {unconfirmed + causeText(after.verdict, wait),
                          exitStatusOf(after.verdict)};
    } else if (after.value->parity != line.parity ||
               after.value->baudCode != baudCodeOf(line.baudRate)) {
        change.failure = {unconfirmed + "its registers hold parity code " +
                              std::to_string(after.value->parity) + ", baud code " +
                              std::to_string(after.value->baudCode),
                          kNoAnswer};
    }
    return change;
}

}  // namespace orvell::cli
