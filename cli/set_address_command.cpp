#include "cli/bus_link.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/instrument.h"
#include "cli/open_port.h"
#include "cli/output.h"
#include "cli/warnings.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

namespace {

// How often NEW is asked before it is taken for free: a reply lost once to
// noise must not let two instruments end up at one address.
constexpr int kFreeChecks = 2;

}  // namespace

// Nothing is written while the old address does not answer or anything at all
// answers at the new one (within the full wait, twice). The echo may come from
// the old address (most devices answer, then move) or from the new one; the
// read-back at the new address confirms the change either way.
int runSetAddress(const Arguments& a, Console& console) {
    const auto trace = traceIf(a.trace, console.err);
    const std::uint8_t oldAddress = a.addresses[0];
    const std::uint8_t newAddress = a.addresses[1];
    const auto fail = [&](const std::string& text, int status) {
        return failWith(console, a.json, text, status);
    };
    CnComm comm;
    const AppliedLine opened = openPort(comm, a.port, a.portText, a.line);
    if (opened.problem) {
        return fail(*opened.problem, kBadUsage);
    }
    Warnings warnings(console.err);
    if (opened.warning) {
        warnings.say(*opened.warning);
    }
    BusLink link(comm, a.line, trace.get());
    const std::chrono::microseconds wait = replyWait(a);
    const std::string oldText = "address " + std::to_string(oldAddress);
    const std::string newText = "address " + std::to_string(newAddress);
    for (int check = 0; check < kFreeChecks; ++check) {
        const Answer<float> atNew = readPrimaryValue(link, newAddress, wait);
        if (atNew.verdict.cause == ReplyVerdict::Cause::LineLost) {
            return fail(a.portText + ": " + causeText(atNew.verdict, wait), kBadUsage);
        }
        if (atNew.exchange.reply || !atNew.exchange.garbage.empty()) {
            const std::string what =
                atNew.exchange.reply
                    ? "already answers"
                    : "is answered garbled (" + causeText(atNew.verdict, wait) + ")";
            return fail(newText + " " + what + ": give another new address", kBadUsage);
        }
    }
    // A refusal of the read tells of the instrument as well as a value does.
    const Answer<float> atOld = readPrimaryValue(link, oldAddress, wait);
    if (!atOld.exchange.reply) {
        return fail(oldText + " at " + lineText(a.line) + ": " + causeText(atOld.verdict, wait),
                    exitStatusOf(atOld.verdict));
    }
    const Answer<std::uint8_t> echo = writeSlaveAddress(link, oldAddress, newAddress, wait);
    if (echo.verdict.cause != ReplyVerdict::Cause::Answered) {
        return fail("set-address " + std::to_string(oldAddress) + " to " +
                        std::to_string(newAddress) + ": " + causeText(echo.verdict, wait),
                    exitStatusOf(echo.verdict));
    }
    const Answer<CommRegisters> readBack = readCommRegisters(link, newAddress, wait);
    if (!readBack.value) {
        return fail(newText + " does not confirm the change on reading back: " +
                        causeText(readBack.verdict, wait),
                    exitStatusOf(readBack.verdict));
    }
    if (readBack.value->address != newAddress) {
        return fail(newText +
                        " does not confirm the change on reading back: its address "
                        "register holds " +
                        std::to_string(readBack.value->address),
                    kNoAnswer);
    }
    printChange(console.out,
                {"set-address", newAddress, true,
                 oldText + " is now " + std::to_string(newAddress) + " (echoed from address " +
                     std::to_string(*echo.value) + ", read back)"},
                a.json);
    return kDone;
}

}  // namespace orvell::cli
