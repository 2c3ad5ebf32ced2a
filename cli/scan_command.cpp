/*
 * Scans a range of addresses at one or more line settings and prints what was found. runScan opens
 * the port at the first line, then for each line sets port, link and pacing in that order before
 * it walks the addresses. scanAddress probes, lets judgeProbe decide, and adds to the shared
 * ScanResult, which is printed once at the end. A stop request ends both loops but still leads to
 * the printout.
 */
#include <thread>

#include "cli/bus_link.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/instrument.h"
#include "cli/open_port.h"
#include "cli/output.h"
#include "cli/progress_bar.h"
#include "cli/scan_plan.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

namespace {

using Clock = std::chrono::steady_clock;

// One probe under the pacing: with the window's step the next request waits
// until the step is over, reply or not.
Exchange probe(BusLink& link, std::uint8_t address, const Pacing& pacing) {
    const Clock::time_point sent = Clock::now();
    Exchange exchange = askPrimaryValue(link, address, pacing.wait, true);
    // Counted from the sending, not from the reply: with a step of 310 ms and a reply after 40 ms
    // this sleeps about 270 ms more. A step of 0 names a moment already past, so it returns at
    // once.
    std::this_thread::sleep_until(sent + pacing.step);
    return exchange;
}

// Probes one address, and again when it answered; what it found, if anything.
void scanAddress(BusLink& link, std::uint8_t address, const LineChoice& line, const Pacing& pacing,
                 bool sweep, ScanResult& result) {
    const Exchange first = probe(link, address, pacing);
    ProbeVerdict verdict = judgeProbe(first, address, false);
    Exchange confirmation;
    // The first probe can end in Confirm but not in Found, so past the checks below confirmation
    // holds a real reply.
    if (verdict == ProbeVerdict::Confirm) {
        confirmation = probe(link, address, pacing);
        verdict = judgeProbe(confirmation, address, true);
    }
    if (verdict == ProbeVerdict::Garbled) {
        result.warnings.push_back({address, line});
        return;
    }
    if (verdict != ProbeVerdict::Found) {
        return;
    }
    FoundInstrument found{address, line, primaryValueIn(passedReply(confirmation), address), {}};
    // Asked only of an instrument that answered twice. Registers that cannot be read leave the
    // optional empty, and the instrument is still reported.
    found.registers =
        commRegistersIn(passedReply(askCommRegisters(link, address, pacing.wait)), address);
    if (!sweep || sweepReports(line, found.registers)) {
        result.found.push_back(found);
    }
}

}  // namespace

int runScan(const Arguments& a, Console& console) {
    ScanResult result{
        .port = a.portText, .lines = scanLines(a.line, a.sweep), .from = a.from, .to = a.to};
    CnComm comm;
    if (const auto problem = openPort(comm, a.port, a.portText, result.lines.front())) {
        return failWith(console, a.json, *problem, kBadUsage);
    }
    const Clock::time_point start = Clock::now();
    BusLink link(comm, result.lines.front());
    // Both ends count: 10 to 12 gives 3 addresses. The range must not be reversed, as the
    // subtraction is unsigned.
    const std::size_t addresses = std::size_t{a.to} - a.from + 1;
    ProgressBar bar(console.err, console.progressBar, result.lines.size() * addresses);
    std::size_t done = 0;
    for (const LineChoice& line : result.lines) {
        // The inner loop ends on a stop by itself; this keeps the next line from being applied to
        // the port.
        if (result.stopped) {
            break;
        }
        if (const auto problem = applyLine(comm, a.portText, line)) {
            return failWith(console, a.json, *problem, kBadUsage);
        }
        link.setLine(line);
        const Pacing pacing = scanPacing(a.fast || a.sweep, a.timeout, line);
        result.wait = pacing.wait;
        // An int counter can pass an upper end of 255, where a std::uint8_t would wrap to 0 and
        // never end the loop.
        for (int address = a.from; address <= a.to && !result.stopped; ++address) {
            bar.show(done++, lineText(line) + " address " + std::to_string(address));
            // scanAddress returns nothing, so a grown list is how a new warning is noticed.
            const std::size_t warnings = result.warnings.size();
            scanAddress(link, static_cast<std::uint8_t>(address), line, pacing, a.sweep, result);
            if (result.warnings.size() > warnings) {
                bar.say("warning: " + garbledWarning(result.warnings.back()));
            }
            result.stopped = console.stopRequested();
        }
    }
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    result.traffic = link.traffic();
    printScan(console.out, result, a.json);
    return result.found.empty() ? kNoAnswer : kDone;
}

}  // namespace orvell::cli
