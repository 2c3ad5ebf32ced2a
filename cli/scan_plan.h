#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/bus_link.h"
#include "cli/line_choice.h"
#include "cli/replies.h"

namespace orvell::cli {

// The window's search step: a probe every 300 ms, plus the worker's 10 ms rest.
inline constexpr std::chrono::milliseconds kWindowSearchStep{310};

// The line settings a scan tries, in order: the one given, or in a sweep every
// baud rate the instruments support with every parity, the factory setting
// (9600, none) first and then from the fastest rate down, so that the usual
// settings come early.
std::vector<LineChoice> scanLines(const LineChoice& line, bool sweep);

// How one probe of a scan waits: up to `wait` for the reply after the request
// has left the line and, with the window's pacing, until `step` after it was
// sent, reply or not.
struct Pacing {
    std::chrono::microseconds wait{0};
    std::chrono::microseconds step{0};  // 0: the next request as soon as this one is done
    bool operator==(const Pacing&) const = default;
};
// The fast pacing derives its wait from the line unless `timeout` is given.
Pacing scanPacing(bool fast, const std::optional<std::chrono::milliseconds>& timeout,
                  const LineChoice& line);

// What one probe of an address means for the scan.
enum class ProbeVerdict {
    Absent,   // nobody answered at this address
    Confirm,  // an answer: probe again before believing it
    Found,    // answered twice
    Garbled,  // bytes arrived where a reply was due, but no frame passed
};
ProbeVerdict judgeProbe(const Exchange& exchange, std::uint8_t address, bool confirming);

// Whether a sweep reports an instrument found at `line`. An instrument answers
// only at its own settings on a wire, but where the line cannot carry a parity
// (a pseudo-terminal, an adapter that ignores parity errors) it answers at
// every parity of its baud rate: it is reported where its registers say it
// is, and wherever they cannot be read.
bool sweepReports(const LineChoice& line, const std::optional<CommRegisters>& registers);

}  // namespace orvell::cli
