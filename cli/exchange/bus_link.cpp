#include "cli/exchange/bus_link.h"

#include <algorithm>
#include <array>
#include <optional>
#include <thread>
#include <vector>

#include "cli/exchange/frame_cut.h"
#include "cli/exchange/line_timing.h"
#include "cli/platform/console.h"
#include "modbus/frame_length.h"
#include "modbus/mbap.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

// What one exchange has heard so far: frames and noise with the times their
// bytes arrived, and the bytes of a frame still arriving.
struct BusLink::Listening {
    struct Piece {
        Frame bytes;
        Clock::time_point at;  // when its last byte arrived
        bool frame = false;
        bool beforeRequest = false;  // its first byte arrived before the request went out
    };
    Expectation expected;
    Frame request;  // its reply is due once it is sent
    std::optional<Clock::time_point> sentAt;
    Frame held;
    std::vector<Clock::time_point> heldAt;  // when each held byte arrived
    Clock::time_point lastArrival{};
    // What is held is the rest of bytes that already made noise: if it stays
    // unfinished, it is noise too, never the start of a frame to carry on.
    bool heldFollowsNoise = false;
    std::vector<Piece> pieces;
    std::optional<std::size_t> reply;  // which piece is the expected reply

    std::span<const std::uint8_t> awaited() const {
        return sentAt ? std::span<const std::uint8_t>(request) : std::span<const std::uint8_t>();
    }

    void take(std::span<const std::uint8_t> bytes, Clock::time_point at) {
        held.insert(held.end(), bytes.begin(), bytes.end());
        heldAt.insert(heldAt.end(), bytes.size(), at);
        lastArrival = at;
    }

    // Cuts what is held into frames and noise; `final`: no byte will follow
    // them, so that what the line left unfinished is noise. A piece whose
    // first byte came before the request answers an earlier one, whenever
    // its last byte came.
    void cut(bool final) {
        while (!held.empty()) {
            FrontCut front = cutFront(held, awaited(), final);
            if (front.kind == FrontCut::Kind::Unfinished) {
                if (!final) {
                    return;
                }
                front = {FrontCut::Kind::Noise, held.size()};
            }
            const auto length = static_cast<std::ptrdiff_t>(front.length);
            const bool frame = front.kind == FrontCut::Kind::Frame;
            const bool before = !sentAt || heldAt.front() < *sentAt;
            pieces.push_back({Frame(held.begin(), held.begin() + length), heldAt[front.length - 1],
                              frame, before});
            held.erase(held.begin(), held.begin() + length);
            heldAt.erase(heldAt.begin(), heldAt.begin() + length);
            heldFollowsNoise = !frame && !held.empty();
            if (frame && !before && !reply && isExpectedReply(pieces.back().bytes, expected)) {
                reply = pieces.size() - 1;
            }
        }
    }
};

// An exchange done, kept for the trace until the command has judged it.
struct BusLink::Untraced {
    std::vector<Listening::Piece> pieces;
    std::optional<std::size_t> reply;
    Frame request;
    Clock::time_point sentAt;
    Clock::time_point ended;
};

BusLink::BusLink(CnComm& comm, const LineChoice& line, FrameTrace* trace)
    : comm_(comm), line_(line), trace_(trace) {
    comm_.SetNotifyWindow(&arrivals_);
    if (comm_.IsModbusTcp()) {
        wire_ = std::make_shared<WireWatch>(trace_ != nullptr);
        comm_.SetWireObserver(wire_);
    }
}

// The watcher may have taken this link's arrivals as its notification window
// just before it is cleared: closing the port joins the watcher, so that no
// call reaches them once they are gone.
BusLink::~BusLink() {
    traceLast(std::nullopt);
    comm_.SetNotifyWindow(nullptr);
    comm_.Close();
    if (wire_) {
        comm_.SetWireObserver(nullptr);
    }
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

// Takes what has arrived, each byte timed where the port's watcher took it off
// the line, and cuts it into frames and noise. Only the bytes that arrived are
// looked at. Until the reply is in, or for the whole wait.
void BusLink::takeIn(Listening& listening, Listen listen) {
    for (;;) {
        std::array<std::uint8_t, kMostUnread> chunk{};
        const CnComm::Arrival arrival =
            comm_.ReadArrival(chunk.data(), kMostUnread - listening.held.size());
        if (arrival.count == 0) {
            return;
        }
        traffic_.replyBytes += arrival.count;
        listening.take(std::span(chunk).first(arrival.count), arrival.at);
        listening.cut(false);
        if (listening.held.size() == kMostUnread) {
            // Whatever follows, no longer frame can pass.
            listening.cut(true);
        }
        if (listening.reply && listen == Listen::UntilReply) {
            return;  // what comes after it is the next exchange's
        }
    }
}

// Waits until the line has been silent for 3.5 characters, taking in what
// arrives meanwhile, but no longer than `patience` where it never falls silent.
// A frame left unfinished stays held: bytes that continue it after the request
// are still its own.
void BusLink::settleBeforeSending(Listening& listening, std::chrono::microseconds patience) {
    const Clock::time_point giveUp = Clock::now() + patience;
    for (;;) {
        std::this_thread::sleep_until(std::min(quietFrom_, giveUp));
        takeIn(listening, Listen::WholeWait);
        const Clock::time_point now = Clock::now();
        if (now - listening.lastArrival >= frameSilence(line_) || now >= giveUp) {
            break;
        }
        quietFrom_ = listening.lastArrival + frameSilence(line_);
    }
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
            Frame& noise = piece.beforeRequest ? exchange.lateGarbage : exchange.garbage;
            if (noise.empty()) {
                (piece.beforeRequest ? exchange.lateGarbageAfter : exchange.garbageAfter) = after;
            }
            noise.insert(noise.end(), piece.bytes.begin(), piece.bytes.end());
        } else if (i == listening.reply) {
            exchange.reply = HeardFrame{piece.bytes, after};
        } else {
            exchange.strays.push_back({piece.bytes, after, piece.beforeRequest});
        }
    }
    return exchange;
}

// Tells the trace what the exchange sent and heard, in the order of the line:
// what came before the request, the request, what came after it. Noise that
// came in a row is one run of bytes. The reply is named as the command judged it.
void BusLink::report(const Untraced& done, bool unfit) {
    if (wire_) {
        reportWire(done, unfit);
        return;
    }
    Frame noise;
    Clock::time_point noiseAt{};
    const auto endNoise = [&] {
        if (!noise.empty()) {
            trace_->heard(noise, noiseAt, Heard::Noise);
            noise.clear();
        }
    };
    bool requestTold = done.request.empty();
    for (std::size_t i = 0; i < done.pieces.size(); ++i) {
        const Listening::Piece& piece = done.pieces[i];
        if (!requestTold && !piece.beforeRequest) {
            endNoise();
            trace_->sent(done.request, done.sentAt);
            requestTold = true;
        }
        if (!piece.frame) {
            noise.insert(noise.end(), piece.bytes.begin(), piece.bytes.end());
            noiseAt = piece.at;
            continue;
        }
        endNoise();
        Heard heard = Heard::OtherFrame;
        if (i == done.reply) {
            heard = unfit ? Heard::UnfitReply : Heard::Reply;
        }
        trace_->heard(piece.bytes, piece.at, heard);
    }
    endNoise();
    if (!requestTold) {
        trace_->sent(done.request, done.sentAt);
    }
    if (!done.request.empty()) {
        trace_->ended(done.request, done.reply.has_value(), done.ended);
    }
}

// Over Modbus TCP, each MBAP frame as it went, in the order of the wire: the
// request, each frame received with what the exchange made of the RTU frame
// it stood for, and the frames the port dropped with why.
void BusLink::reportWire(const Untraced& done, bool unfit) {
    std::size_t next = 0;  // the first piece not yet told
    for (const WireWatch::Event& event : wire_->takeUntil(done.ended)) {
        if (event.sent) {
            trace_->sent(done.request, event.at, event.bytes);
            continue;
        }
        if (event.bytes.empty() || !event.told.empty()) {
            trace_->told(event.bytes, event.at, event.told);
            continue;
        }
        const Frame rtu = rtuFromMbap(event.bytes);
        std::size_t i = next;
        while (i < done.pieces.size() && done.pieces[i].bytes != rtu) {
            ++i;
        }
        if (i == done.pieces.size()) {
            trace_->heard(rtu, event.at, Heard::OtherFrame, event.bytes);
            continue;
        }
        Heard heard = Heard::OtherFrame;
        if (i == done.reply) {
            heard = unfit ? Heard::UnfitReply : Heard::Reply;
        }
        trace_->heard(rtu, event.at, heard, event.bytes);
        next = i + 1;
    }
    if (!done.request.empty()) {
        trace_->ended(done.request, done.reply.has_value(), done.ended);
    }
}

// How long past its hold a request written over Modbus TCP is waited for to leave
// the port, for a machine busy elsewhere; a request that has not left by then
// (the connection is gone) is timed from then.
constexpr std::chrono::milliseconds kSendSlack{100};

// Writes the request; when it left the port. Over Modbus TCP the port may hold
// it until the request before it is answered or past its hold.
BusLink::Clock::time_point BusLink::send(const Frame& request, std::chrono::microseconds wait) {
    if (!wire_) {
        // Timed before the write: a prompt reply may be taken off the line
        // before the write returns.
        const Clock::time_point before = Clock::now();
        comm_.Write(request.data(), request.size());
        return before;
    }
    const auto hold = std::chrono::ceil<std::chrono::milliseconds>(
        std::max<std::chrono::microseconds>(wait, kInstrumentWait));
    comm_.SetRequestHold(hold);
    const std::uint64_t before = wire_->sentCount();
    comm_.Write(request.data(), request.size());
    return wire_->waitForSend(before, request, Clock::now() + hold + kSendSlack)
        .value_or(Clock::now());
}

Exchange BusLink::ask(const Frame& request, const Expectation& expected,
                      std::chrono::microseconds wait, Listen listen) {
    traceLast(std::nullopt);
    // A Modbus TCP gateway passes one reply to a request: nothing can follow it.
    if (wire_) {
        listen = Listen::UntilReply;
    }
    Listening listening{.expected = expected,
                        .request = request,
                        .held = std::move(carried_),
                        .heldAt = std::move(carriedAt_)};
    carried_.clear();
    carriedAt_.clear();
    if (!listening.heldAt.empty()) {
        listening.lastArrival = listening.heldAt.back();
    }
    // A Modbus TCP gateway keeps its line's silences itself.
    if (wire_) {
        takeIn(listening, Listen::WholeWait);
    } else {
        settleBeforeSending(listening, wait);
    }
    const bool write = !request.empty() && isWriteFunction(request[1]);
    if (!request.empty() && stopHolds(write)) {
        Exchange exchange = collect(listening, Clock::now(), false);
        exchange.stopped = stopped_ = true;
        return exchange;
    }
    const Clock::time_point sentAt = request.empty() ? Clock::now() : send(request, wait);
    listening.sentAt = sentAt;
    if (!request.empty()) {
        ++traffic_.requests;
        traffic_.requestBytes += request.size();
        writeUnderWay_ = writeUnderWay_ || (write && writeScopes_ > 0);
    }
    listening.cut(false);  // what was held may now be cut as the reply's rules have it
    const Clock::time_point leftLine = sentAt + wireTime(line_, request.size());
    const Clock::time_point deadline = leftLine + wait;
    // A frame that has begun by the deadline is waited for while its bytes
    // come, but no longer than the longest frame takes on the line: a line
    // that never falls silent does not hold the wait.
    const Clock::time_point lastChance = deadline + wireTime(line_, kLongestRtuFrame);
    const std::chrono::microseconds tail = frameSilence(line_) + kAdapterLatency;
    bool lost = false;
    bool stopped = false;
    for (;;) {
        takeIn(listening, listen);
        if (listening.reply && listen == Listen::UntilReply) {
            break;
        }
        lost = comm_.IsLineLost();
        stopped = !write && stopHolds(false);
        const Clock::time_point now = Clock::now();
        const bool frameUnderWay = !listening.held.empty() && now - listening.lastArrival < tail;
        const bool over = now >= lastChance || (now >= deadline && !frameUnderWay);
        // Bytes the system holds when the wait is over came while it lasted, whenever this
        // process is given the processor to read them: they are waited for a while.
        const bool unread =
            over && now < deadline + kUnreadGrace && comm_.GetSystemQueueCount() > 0;
        if (lost || stopped || (over && !unread)) {
            break;
        }
        // A read's wait looks at the stop request as often as a rest does.
        Clock::time_point until =
            frameUnderWay ? std::min(listening.lastArrival + tail, lastChance) : deadline;
        if (unread) {
            until = deadline + kUnreadGrace;
        }
        arrivals_.waitUntil(write ? until : std::min(until, now + kStopCheck));
    }
    if ((listen == Listen::UntilReply || stopped) && !lost && !listening.heldFollowsNoise) {
        // A frame that began after the reply, or one still unfinished at the
        // end of the wait (a late reply that a gateway passes on in pieces, a
        // reply under way when a stop cut the wait short): what follows in
        // the next exchange may finish it.
        carried_ = std::move(listening.held);
        carriedAt_ = std::move(listening.heldAt);
    } else {
        listening.cut(true);
    }

    Exchange exchange = collect(listening, leftLine, lost);
    exchange.stopped = stopped;
    stopped_ = stopped_ || stopped;
    if (!exchange.reply && !request.empty()) {
        ++traffic_.timeouts;
    }
    if (trace_ != nullptr) {
        untraced_ = std::make_unique<Untraced>(
            Untraced{std::move(listening.pieces), listening.reply, request, sentAt, Clock::now()});
    }
    quietFrom_ = listening.lastArrival + frameSilence(line_);
    return exchange;
}

bool BusLink::carriesAaQuery() const {
    return comm_.CarriesAaQuery();
}

void BusLink::judged(const ReplyVerdict& verdict) {
    traceLast(verdict);
}

void BusLink::traceLast(const std::optional<ReplyVerdict>& verdict) {
    if (!untraced_) {
        return;
    }
    const Untraced done = std::move(*untraced_);
    untraced_.reset();
    const bool unfit = verdict && verdict->cause == ReplyVerdict::Cause::Unfit;
    report(done, unfit);
}

// No reply answers function 0.
Exchange BusLink::hear(std::chrono::microseconds wait) {
    return ask({}, {.function = 0}, wait, Listen::WholeWait);
}

}  // namespace orvell::cli
