/*
 * Holds the decisions of a bus scan apart from its traffic: which line settings to try, how long
 * to wait, and what each exchange says about the addresses probed. The scan's shared state is the
 * probe log, which maps an address to the moment its request left the line. readProbe matches what
 * was heard against that log, using a reach such as lateReach gives, to credit late replies and to
 * name the addresses to probe again.
 */
#include "cli/steps/scan_plan.h"

#include "cli/exchange/line_timing.h"
#include "cli/exchange/reply_verdict.h"
#include "modbus/line_codes.h"

namespace orvell::cli {

namespace {

// The reply to a read of three registers, the longest the tool waits for.
constexpr std::size_t kLongestReplyBytes = 11;

// A reply to a probe: a read reply or a refusal of the read.
bool answersAProbe(const Frame& frame) {
    return frame.size() >= 3 && (frame[1] & ~kExceptionBit) == kReadHoldingRegisters;
}

}  // namespace

std::vector<LineChoice> scanLines(const LineChoice& line, bool sweep) {
    if (!sweep) {
        return {line};
    }
    const LineChoice factory{kBaudRates[kFactoryBaudCode], 0};
    std::vector<LineChoice> lines{factory};
    for (auto rate = kBaudRates.rbegin(); rate != kBaudRates.rend(); ++rate) {
        for (int parity = 0; parity < kParityCodes; ++parity) {
            const LineChoice choice{*rate, parity};
            // The factory setting already stands at the head of the list and would otherwise be
            // tried twice.
            if (choice != factory) {
                lines.push_back(choice);
            }
        }
    }
    return lines;
}

Pacing scanPacing(bool fast, const std::optional<std::chrono::milliseconds>& timeout,
                  const LineChoice& line) {
    const std::chrono::microseconds instrument{kInstrumentWait};
    if (timeout) {
        // A timeout of 100 ms gives a wait of 100 ms and a step of 0 when fast, 100 ms otherwise.
        // The full wait never drops below the instrument's.
        return {*timeout, fast ? std::chrono::microseconds{0} : std::chrono::microseconds{*timeout},
                std::max<std::chrono::microseconds>(*timeout, instrument)};
    }
    if (fast) {
        return {fastTimeout(line), std::chrono::microseconds{0}, instrument};
    }
    return {kWindowSearchStep, kWindowSearchStep, kWindowSearchStep};
}

std::chrono::microseconds lateReach(const Pacing& pacing, const LineChoice& line) {
    // The eleven bytes are address, function, byte count, six data bytes and a two-byte CRC.
    return pacing.fullWait + wireTime(line, kLongestReplyBytes);
}

std::set<std::uint8_t> windowsAt(const ProbeLog& log, std::chrono::steady_clock::time_point heard,
                                 std::chrono::microseconds reach) {
    std::set<std::uint8_t> addresses;
    for (const auto& [address, leftLine] : log) {
        // Both ends count. With probes leaving at 0, 310 and 620 ms and a reach of 320 ms,
        // something heard at 315 ms may belong to the first two; the third had not been sent yet.
        if (heard >= leftLine && heard - leftLine <= reach) {
            addresses.insert(address);
        }
    }
    return addresses;
}

ProbeReading readProbe(const Exchange& exchange, std::uint8_t address, const ProbeLog& log,
                       std::chrono::microseconds reach) {
    ProbeReading reading;
    if (exchange.reply) {
        reading.verdict = ProbeVerdict::Answered;
        reading.replyAfter = exchange.reply->after;
    }
    const auto unexplained = [&](std::chrono::microseconds after) {
        // The log holds the current probe too, so the address being probed can itself end up in
        // probeAgain.
        const std::set<std::uint8_t> windows = windowsAt(log, exchange.leftLine + after, reach);
        reading.probeAgain.insert(windows.begin(), windows.end());
    };
    for (const HeardFrame& stray : exchange.strays) {
        const std::uint8_t sender = stray.bytes.front();
        const auto probed = log.find(sender);
        const auto heard = exchange.leftLine + stray.after;
        // A stray is a late reply only if its sender was probed earlier and it came within reach
        // of that probe. Anything else, a second frame from the current address included, is
        // unexplained.
        if (sender != address && probed != log.end() && answersAProbe(stray.bytes) &&
            heard >= probed->second && heard - probed->second <= reach) {
            reading.late.push_back({sender, std::chrono::duration_cast<std::chrono::microseconds>(
                                                heard - probed->second)});
        } else {
            unexplained(stray.after);
        }
    }
    if (!exchange.garbage.empty()) {
        unexplained(exchange.garbageAfter);
        // Bytes that began before this request left have a negative time and cannot be its reply.
        // They leave the verdict as Absent but still mark earlier windows for another probe.
        if (!exchange.reply && exchange.garbageAfter >= std::chrono::microseconds{0}) {
            reading.verdict = ProbeVerdict::Garbled;
            reading.garbleCause =
                causeText(judgeExchange({.garbage = exchange.garbage}, false), {});
        }
    }
    return reading;
}

bool sweepReports(const LineChoice& line, const std::optional<CommRegisters>& registers) {
    if (!registers) {
        return true;
    }
    const std::optional<LineChoice> own = registeredLine(*registers);
    // An instrument registered at 9600 with parity 0 but also heard at parity 1 is reported at
    // parity 0 alone; registers that give no line do not hold the report back.
    return !own || *own == line;
}

}  // namespace orvell::cli
