/*
 * Makes the decisions of a scan without touching the port: which lines to try, how long to wait,
 * what a probe means and whether a sweep reports a find. The functions share no state and depend
 * only on their arguments and constants, so each can be checked alone.
 */
#include "cli/scan_plan.h"

#include "cli/line_timing.h"
#include "modbus/line_codes.h"

namespace orvell::cli {

std::vector<LineChoice> scanLines(const LineChoice& line, bool sweep) {
    if (!sweep) {
        return {line};
    }
    const LineChoice factory{kBaudRates[kFactoryBaudCode], 0};
    std::vector<LineChoice> lines{factory};
    for (auto rate = kBaudRates.rbegin(); rate != kBaudRates.rend(); ++rate) {
        for (int parity = 0; parity < kParityCodes; ++parity) {
            const LineChoice choice{*rate, parity};
            // The factory line already heads the list; without this check it would be scanned
            // twice.
            if (choice != factory) {
                lines.push_back(choice);
            }
        }
    }
    return lines;
}

Pacing scanPacing(bool fast, const std::optional<std::chrono::milliseconds>& timeout,
                  const LineChoice& line) {
    if (timeout) {
        // A timeout of 500 ms gives a wait of 500 ms either way, with a step of 500 ms at normal
        // pace and of 0 when fast.
        return {*timeout, fast ? std::chrono::microseconds{0} : *timeout};
    }
    if (fast) {
        return {fastTimeout(line), std::chrono::microseconds{0}};
    }
    return {kWindowSearchStep, kWindowSearchStep};
}

bool sweepReports(const LineChoice& line, const std::optional<CommRegisters>& registers) {
    if (!registers) {
        return true;
    }
    const std::optional<LineChoice> own = registeredLine(*registers);
    // Registers that yield no line count as unreadable. If they name 9600 with parity 0, a find at
    // 9600 with parity 1 is left out.
    return !own || *own == line;
}

ProbeVerdict judgeProbe(const Exchange& exchange, std::uint8_t address, bool confirming) {
    switch (exchange.outcome) {
        case Exchange::Outcome::Garbled:
            return ProbeVerdict::Garbled;
        case Exchange::Outcome::Reply:
            // A passing frame from another address is a late reply to an
            // earlier probe, not an instrument here.
            if (exchange.bytes.front() != address) {
                return ProbeVerdict::Absent;
            }
            return confirming ? ProbeVerdict::Found : ProbeVerdict::Confirm;
        case Exchange::Outcome::Silent:
            break;
    }
    return ProbeVerdict::Absent;
}

}  // namespace orvell::cli
