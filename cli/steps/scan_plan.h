#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "cli/exchange/exchange.h"
#include "cli/arguments/line_choice.h"
#include "cli/exchange/replies.h"

namespace orvell::cli {

// The window's search step: a probe every 300 ms, plus the worker's 10 ms rest.
inline constexpr std::chrono::milliseconds kWindowSearchStep{310};

// The line settings a scan tries, in order: the one given, or in a sweep every
// baud rate the instruments support with every parity, the factory setting
// (9600, none) first and then from the fastest rate down, so that the usual
// settings come early.
std::vector<LineChoice> scanLines(const LineChoice& line, bool sweep);

// How a scan waits: each first probe up to `wait` for the reply after the
// request has left the line and, with the window's pacing, until `step` after
// it was sent, reply or not; each confirmation, and each probe again of an
// address that something unexplained may have come from, up to `fullWait`.
struct Pacing {
    std::chrono::microseconds wait{0};
    std::chrono::microseconds step{0};  // 0: the next request as soon as this one is done
    std::chrono::microseconds fullWait{0};
    bool operator==(const Pacing&) const = default;
};
// The fast pacing derives its wait from the line unless `timeout` is given;
// the full wait is the instrument's (or `timeout`, if longer).
Pacing scanPacing(bool fast, const std::optional<std::chrono::milliseconds>& timeout,
                  const LineChoice& line);

// When the request to each address probed on this line last left the line.
using ProbeLog = std::map<std::uint8_t, std::chrono::steady_clock::time_point>;

// How long after its probe a reply may still be heard: the full wait, and the
// time the longest reply takes on the line.
std::chrono::microseconds lateReach(const Pacing& pacing, const LineChoice& line);

// The addresses whose probe's window `heard` may belong to: probed at most
// `reach` before it.
std::set<std::uint8_t> windowsAt(const ProbeLog& log, std::chrono::steady_clock::time_point heard,
                                 std::chrono::microseconds reach);

// A reply to an earlier probe, heard during a later one.
struct LateReply {
    std::uint8_t address = 0;
    std::chrono::microseconds after{0};  // after its own probe had left the line
    bool operator==(const LateReply&) const = default;
};

// What one probe's exchange tells the scan.
enum class ProbeVerdict {
    Absent,    // nothing from the address probed
    Answered,  // a reply (or a refusal) from it
    Garbled,   // bytes where its reply was due, but no frame from it
};
struct ProbeReading {
    ProbeVerdict verdict = ProbeVerdict::Absent;
    std::chrono::microseconds replyAfter{0};  // Answered
    std::string garbleCause{};                // Garbled: what arrived
    std::vector<LateReply> late{};
    // Addresses to probe again at the full wait: whose windows something
    // garbled, or a frame nobody asked for, may belong to.
    std::set<std::uint8_t> probeAgain{};
    bool operator==(const ProbeReading&) const = default;
};
// `log` holds the probe of `address` that `exchange` answers.
ProbeReading readProbe(const Exchange& exchange, std::uint8_t address, const ProbeLog& log,
                       std::chrono::microseconds reach);

// Whether a sweep reports an instrument found at `line`. An instrument answers
// only at its own settings on a wire, but where the line cannot carry a parity
// (a pseudo-terminal, an adapter that ignores parity errors) it answers at
// every parity of its baud rate: it is reported where its registers say it
// is, and wherever they cannot be read.
bool sweepReports(const LineChoice& line, const std::optional<CommRegisters>& registers);

}  // namespace orvell::cli
