#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "cli/commands/commands.h"
#include "cli/exchange/bus_link.h"
#include "cli/exchange/instrument.h"
#include "cli/exchange/open_port.h"
#include "cli/exit_status.h"
#include "cli/output/output.h"
#include "cli/output/progress_bar.h"
#include "cli/output/warnings.h"
#include "cli/output/write_failure.h"
#include "cli/steps/identity_query.h"
#include "cli/steps/scan_plan.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

namespace {

using Clock = std::chrono::steady_clock;

// An address is believed once it has answered twice (a late reply counts);
// each address is probed again at the full wait at most this often.
constexpr int kAnswersToBelieve = 2;
constexpr int kMostProbesAgain = 2;
// Where standard error is no terminal (a pipe, an SSH log), a line tells of
// the scan's progress this often.
constexpr std::chrono::seconds kProgressEvery{5};

// The scan of one line setting: every address once at the probe's wait, then
// at the full wait every address that answered (to confirm it), whose late
// reply was heard, or whose window something unexplained may belong to.
class LineScan {
  public:
    // `tell` is given each instrument as it is found.
    // With `identify`, each is asked who it is before it is told.
    LineScan(BusLink& link, const LineChoice& line, const Pacing& pacing, bool sweep,
             bool identify, ScanResult& result, Warnings& warnings,
             std::function<void(const FoundInstrument&)> tell)
        : link_(link),
          line_(line),
          pacing_(pacing),
          sweep_(sweep),
          identify_(identify),
          result_(result),
          warnings_(warnings),
          tell_(std::move(tell)) {}

    void scan(std::uint8_t address) {
        take(address, probe(address, pacing_.wait), false);
        probeAgain();
    }

    // Listens after the last probe for as long as a late reply to it may come, and probes
    // again where that tells of anything.
    void finish() {
        const std::chrono::microseconds reach = lateReach(pacing_, line_);
        for (;;) {
            const auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(
                lastLeftLine_ + reach - Clock::now());
            if (remaining <= std::chrono::microseconds{0}) {
                return;
            }
            take(0, link_.hear(remaining), false);  // address 0: nothing was asked
            probeAgain();
        }
    }

  private:
    void probeAgain() {
        while (!again_.empty()) {
            const std::uint8_t next = *again_.begin();
            again_.erase(again_.begin());
            if (settled_.contains(next) || probesAgain_[next]++ >= kMostProbesAgain) {
                continue;
            }
            take(next, probe(next, pacing_.fullWait), true);
        }
    }

    // One probe under the pacing: with the window's step the next request
    // waits until the step is over, reply or not. A probe at the full wait
    // hears it out, for a second instrument at the address.
    Exchange probe(std::uint8_t address, std::chrono::microseconds wait) {
        const Clock::time_point sent = Clock::now();
        Answer<float> answer =
            readPrimaryValue(link_, address, wait,
                             wait == pacing_.fullWait ? Listen::WholeWait : Listen::UntilReply);
        log_[address] = answer.exchange.leftLine;
        lastLeftLine_ = answer.exchange.leftLine;
        values_[address] = answer.value;
        std::this_thread::sleep_until(sent + pacing_.step);
        return std::move(answer.exchange);
    }

    void take(std::uint8_t address, const Exchange& exchange, bool fullWait) {
        const ProbeReading reading = readProbe(exchange, address, log_, lateReach(pacing_, line_));
        switch (reading.verdict) {
            case ProbeVerdict::Answered:
                answered(address, reading.replyAfter);
                break;
            case ProbeVerdict::Garbled:
                if (fullWait) {
                    settled_.insert(address);
                    result_.warnings.push_back({address, line_, reading.garbleCause});
                    warnings_.say(garbledWarning(result_.warnings.back()));
                }
                break;
            case ProbeVerdict::Absent:
                break;
        }
        for (const LateReply& late : reading.late) {
            heardLate_.insert(late.address);
            answered(late.address, late.after);
        }
        again_.insert(reading.probeAgain.begin(), reading.probeAgain.end());
    }

    void answered(std::uint8_t address, std::chrono::microseconds after) {
        if (settled_.contains(address)) {
            return;
        }
        auto& slowest = slowest_[address];
        slowest = std::max(slowest, after);
        if (++answers_[address] < kAnswersToBelieve) {
            again_.insert(address);
            return;
        }
        settled_.insert(address);
        found(address);
    }

    void found(std::uint8_t address) {
        FoundInstrument instrument{address, line_, values_[address], {}};
        instrument.slowestReply = slowest_[address];
        instrument.late = heardLate_.contains(address);
        instrument.registers = readCommRegisters(link_, address, pacing_.fullWait).value;
        if (!sweep_ || sweepReports(line_, instrument.registers)) {
            if (identify_) {
                instrument.identity = askIdentity(link_, address, pacing_.fullWait).identity;
            }
            result_.found.push_back(instrument);
            tell_(instrument);
        }
    }

    BusLink& link_;
    LineChoice line_;
    Pacing pacing_;
    bool sweep_;
    bool identify_;
    ScanResult& result_;
    Warnings& warnings_;
    std::function<void(const FoundInstrument&)> tell_;
    ProbeLog log_;
    std::map<std::uint8_t, std::optional<float>> values_;
    std::map<std::uint8_t, int> answers_;
    std::map<std::uint8_t, int> probesAgain_;
    std::map<std::uint8_t, std::chrono::microseconds> slowest_;
    std::set<std::uint8_t> settled_;    // found, or warned of
    std::set<std::uint8_t> heardLate_;  // told of by a late reply
    std::set<std::uint8_t> again_;
    Clock::time_point lastLeftLine_{};
};

}  // namespace

int runScan(const Arguments& a, Console& console) {
    const auto trace = traceIf(a.trace, console.err);
    ScanResult result{
        .port = a.portText, .lines = scanLines(a.line, a.sweep), .from = a.from, .to = a.to};
    CnComm comm;
    const AppliedLine opened = openPort(comm, a.port, a.portText, result.lines.front());
    if (opened.problem) {
        return failWith(console, a.json, *opened.problem, kBadUsage);
    }
    const Clock::time_point start = Clock::now();
    BusLink link(comm, result.lines.front(), trace.get());
    link.stopWhen(console.stopRequested);
    const std::size_t addresses = std::size_t{a.to} - a.from + 1;
    // The trace's lines take standard error.
    ProgressBar bar(console.err, console.progressBar && !a.trace, result.lines.size() * addresses);
    Warnings warnings(console.err, &bar);
    // Each instrument goes out as soon as it is found; a closed output ends the scan.
    std::optional<std::string> outputFailure;
    const auto tell = [&](const FoundInstrument& found) {
        bar.clear();
        errno = 0;
        printFound(console.out, found, a.json);
        if (!console.out && !outputFailure) {
            outputFailure = writeFailure("standard output");
        }
    };
    Clock::time_point lastProgress = start;
    std::size_t done = 0;
    for (std::size_t lineIndex = 0; lineIndex < result.lines.size(); ++lineIndex) {
        const LineChoice& line = result.lines[lineIndex];
        if (result.stopped) {
            break;
        }
        const AppliedLine applied = applyLine(comm, a.portText, line);
        if (applied.problem) {
            bar.clear();
            return failWith(console, a.json, *applied.problem, kBadUsage);
        }
        if (applied.warning) {
            warnings.say(*applied.warning);
        }
        link.setLine(line);
        const Pacing pacing = scanPacing(a.fast || a.sweep, a.timeout, line);
        result.wait = pacing.wait;
        result.fullWait = pacing.fullWait;
        const std::size_t foundBefore = result.found.size();
        LineScan scan(link, line, pacing, a.sweep, a.identify, result, warnings, tell);
        result.reached = a.from - 1;
        for (int address = a.from; address <= a.to && !result.stopped && !outputFailure;
             ++address) {
            bar.show(done++, lineText(line) + " address " + std::to_string(address));
            if (!console.progressBar && Clock::now() - lastProgress >= kProgressEvery) {
                lastProgress = Clock::now();
                console.err << "orvell-cli: scanning "
                            << scanProgressText(result, lineIndex, address) << "\n"
                            << std::flush;
            }
            scan.scan(static_cast<std::uint8_t>(address));
            // A probe a stop cut short leaves its address unexplored.
            result.reached = link.stopped() ? address - 1 : address;
            result.stopped = link.stopped() || console.stopRequested();
        }
        scan.finish();
        if (outputFailure) {
            bar.clear();
            return failWith(console, false, *outputFailure, kBadUsage);
        }
        // A late reply may have told of an instrument after a later address: the
        // summary lists them in order.
        std::sort(result.found.begin() + static_cast<std::ptrdiff_t>(foundBefore),
                  result.found.end(),
                  [](const auto& x, const auto& y) { return x.address < y.address; });
        if (!result.stopped) {
            ++result.linesDone;
        }
        if (comm.IsLineLost()) {
            bar.clear();
            const ReplyVerdict lost{.cause = ReplyVerdict::Cause::LineLost};
            return failWith(console, a.json, a.portText + ": " + causeText(lost, {}),
                            exitStatusOf(lost));
        }
    }
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    result.traffic = link.traffic();
    bar.clear();
    printScan(console.out, result, a.json);
    if (result.stopped) {
        return kStopped;
    }
    return result.found.empty() ? kNoAnswer : kDone;
}

}  // namespace orvell::cli
