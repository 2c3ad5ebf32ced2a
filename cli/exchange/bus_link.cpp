#include "cli/exchange/bus_link.h"

#include <algorithm>
#include <array>
#include <optional>
#include <thread>
#include <vector>

#include "cli/exchange/frame_cut.h"
#include "cli/exchange/line_timing.h"
#include "cli/platform/console.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

// What one exchange has heard so far: frames and noise with the times they
// were complete, and the bytes of a frame still arriving.
struct BusLink::Listening {
    struct Piece {
        Frame bytes;
        Clock::time_point at;
        bool frame = false;
        bool beforeRequest = false;
    };
    Expectation expected;
    Frame request;  // its reply is due once it is sent
    bool sent = false;
    Frame held;
    Clock::time_point lastArrival{};
    std::vector<Piece> pieces;
    std::optional<std::size_t> reply;  // which piece is the expected reply

    std::span<const std::uint8_t> awaited() const {
        return sent ? std::span<const std::uint8_t>(request) : std::span<const std::uint8_t>();
    }

    // Cuts what is held into frames and noise; `final`: no byte will follow
    // them, so that what the line left unfinished is noise.
    void cut(Clock::time_point at, bool final) {
        while (!held.empty()) {
            FrontCut front = cutFront(held, awaited(), final);
            if (front.kind == FrontCut::Kind::Unfinished) {
                if (!final) {
                    return;
                }
                front = {FrontCut::Kind::Noise, held.size()};
            }
            const auto end = held.begin() + static_cast<std::ptrdiff_t>(front.length);
            const bool frame = front.kind == FrontCut::Kind::Frame;
            pieces.push_back({Frame(held.begin(), end), at, frame, !sent});
            held.erase(held.begin(), end);
            if (frame && sent && !reply && isExpectedReply(pieces.back().bytes, expected)) {
                reply = pieces.size() - 1;
            }
        }
    }
};

BusLink::BusLink(CnComm& comm, const LineChoice& line, FrameTrace* trace)
    : comm_(comm), line_(line), trace_(trace) {
    comm_.SetNotifyWindow(&arrivals_);
}

// The watcher may have taken this link's arrivals as its notification window
// just before it is cleared: closing the port joins the watcher, so that no
// call reaches them once they are gone.
BusLink::~BusLink() {
    comm_.SetNotifyWindow(nullptr);
    comm_.Close();
}

void BusLink::setLine(const LineChoice& line) {
    line_ = line;
}

void BusLink::stopWhen(std::function<bool()> stopRequested) {
    stopRequested_ = std::move(stopRequested);
}

bool BusLink::stopHolds(bool write) const {
    return (write || !writeUnderWay_) && stopRequested_();
}

// Takes what has arrived and cuts it into frames and noise. Only the bytes
// that arrived are looked at.
void BusLink::takeIn(Listening& listening) {
    for (;;) {
        std::array<std::uint8_t, kLongestHeld> chunk{};
        const std::size_t count = comm_.Read(chunk.data(), kLongestHeld - listening.held.size());
        if (count == 0) {
            return;
        }
        const Clock::time_point now = Clock::now();
        listening.lastArrival = now;
        traffic_.replyBytes += count;
        Frame& held = listening.held;
        held.insert(held.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
        listening.cut(now, false);
        if (held.size() == kLongestHeld) {
            // Whatever follows, no frame of 255 bytes and more can pass.
            listening.cut(now, true);
        }
        if (listening.reply) {
            return;  // what comes after it is the next exchange's
        }
    }
}

// Waits until the line has been silent for 3.5 characters, taking in what
// arrives meanwhile, but no longer than `patience` where it never falls silent.
void BusLink::settleBeforeSending(Listening& listening, std::chrono::microseconds patience) {
    const Clock::time_point giveUp = Clock::now() + patience;
    for (;;) {
        std::this_thread::sleep_until(std::min(quietFrom_, giveUp));
        takeIn(listening);
        const Clock::time_point now = Clock::now();
        if (now - listening.lastArrival >= frameSilence(line_) || now >= giveUp) {
            break;
        }
        quietFrom_ = listening.lastArrival + frameSilence(line_);
    }
    listening.cut(listening.lastArrival, true);
}

// What one exchange heard, each piece timed from when the request had left the line.
Exchange BusLink::collect(const Listening& listening, Clock::time_point leftLine, bool lost) {
    Exchange exchange;
    exchange.lineLost = lost;
    exchange.leftLine = leftLine;
    for (std::size_t i = 0; i < listening.pieces.size(); ++i) {
        const Listening::Piece& piece = listening.pieces[i];
        // Where the line takes no time (a pseudo-terminal) a reply may be in
        // before the request's wire time is over: it came after the request all the same.
        auto after = std::chrono::duration_cast<std::chrono::microseconds>(piece.at - leftLine);
        if (!piece.beforeRequest) {
            after = std::max(after, std::chrono::microseconds{0});
        }
        if (!piece.frame) {
            if (exchange.garbage.empty()) {
                exchange.garbageAfter = after;
            }
            exchange.garbage.insert(exchange.garbage.end(), piece.bytes.begin(), piece.bytes.end());
        } else if (i == listening.reply) {
            exchange.reply = HeardFrame{piece.bytes, after};
        } else {
            exchange.strays.push_back({piece.bytes, after});
        }
    }
    return exchange;
}

// Tells the trace what the exchange sent and heard, in the order of the line:
// what came before the request, the request, what came after it. Noise that
// came in a row is one run of bytes.
void BusLink::report(const Listening& listening, const Frame& request, Clock::time_point sentAt,
                     Clock::time_point ended) {
    Frame noise;
    Clock::time_point noiseAt{};
    const auto endNoise = [&] {
        if (!noise.empty()) {
            trace_->heard(noise, noiseAt, Heard::Noise);
            noise.clear();
        }
    };
    bool requestTold = request.empty();
    for (std::size_t i = 0; i < listening.pieces.size(); ++i) {
        const Listening::Piece& piece = listening.pieces[i];
        if (!requestTold && !piece.beforeRequest) {
            endNoise();
            trace_->sent(request, sentAt);
            requestTold = true;
        }
        if (!piece.frame) {
            noise.insert(noise.end(), piece.bytes.begin(), piece.bytes.end());
            noiseAt = piece.at;
            continue;
        }
        endNoise();
        trace_->heard(piece.bytes, piece.at,
                      i == listening.reply ? Heard::Reply : Heard::OtherFrame);
    }
    endNoise();
    if (!requestTold) {
        trace_->sent(request, sentAt);
    }
    if (!request.empty()) {
        trace_->ended(request, listening.reply.has_value(), ended);
    }
}

Exchange BusLink::ask(const Frame& request, const Expectation& expected,
                      std::chrono::microseconds wait) {
    Listening listening{.expected = expected, .request = request, .held = std::move(carried_)};
    carried_.clear();
    if (!listening.held.empty()) {
        listening.lastArrival = Clock::now();
    }
    settleBeforeSending(listening, wait);
    const bool write = !request.empty() && isWriteFunction(request[1]);
    if (!request.empty() && stopHolds(write)) {
        Exchange exchange = collect(listening, Clock::now(), false);
        exchange.stopped = stopped_ = true;
        return exchange;
    }
    if (!request.empty()) {
        comm_.Write(request.data(), request.size());
        ++traffic_.requests;
        traffic_.requestBytes += request.size();
        writeUnderWay_ = writeUnderWay_ || (write && writeScopes_ > 0);
    }
    listening.sent = true;
    const Clock::time_point sentAt = Clock::now();
    const Clock::time_point leftLine = sentAt + wireTime(line_, request.size());
    const Clock::time_point deadline = leftLine + wait;
    // A frame that has begun by the deadline is waited for while its bytes come.
    const std::chrono::microseconds tail = frameSilence(line_) + kAdapterLatency;
    bool lost = false;
    bool stopped = false;
    for (;;) {
        takeIn(listening);
        if (listening.reply) {
            break;
        }
        lost = comm_.IsLineLost();
        stopped = !write && stopHolds(false);
        const Clock::time_point now = Clock::now();
        const bool frameUnderWay = !listening.held.empty() && now - listening.lastArrival < tail;
        if (lost || stopped || (now >= deadline && !frameUnderWay)) {
            break;
        }
        // A read's wait looks at the stop request as often as a rest does.
        const Clock::time_point until = frameUnderWay ? listening.lastArrival + tail : deadline;
        arrivals_.waitUntil(write ? until : std::min(until, now + kStopCheck));
    }
    if (listening.reply) {
        carried_ = std::move(listening.held);  // a frame that began after the reply
    } else {
        listening.cut(listening.lastArrival, true);
    }

    Exchange exchange = collect(listening, leftLine, lost);
    exchange.stopped = stopped;
    stopped_ = stopped_ || stopped;
    if (!exchange.reply && !request.empty()) {
        ++traffic_.timeouts;
    }
    if (trace_ != nullptr) {
        report(listening, request, sentAt, Clock::now());
    }
    quietFrom_ = listening.lastArrival + frameSilence(line_);
    return exchange;
}

// No reply answers function 0.
Exchange BusLink::hear(std::chrono::microseconds wait) {
    return ask({}, {.function = 0}, wait);
}

}  // namespace orvell::cli
