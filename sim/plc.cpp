/*
 * Plays a polling master as a state machine that moves only when its caller passes in the time.
 * request() builds a frame and starts a wait, hear() or expire() ends it, and both go through
 * finish(), which chooses the next step and when it may go out. One request at most is
 * outstanding.
 */
#include "sim/plc.h"

#include <algorithm>

#include "modbus/frames.h"
#include "sim/identification.h"

namespace orvell::sim {

namespace {

constexpr std::uint8_t kReadWriteRegisters = 0x17;

Bytes pollRequest(const PlcPoll& poll, std::uint64_t round) {
    Bytes frame{poll.address, poll.function};
    if (poll.function == kEncapsulatedInterface) {
        frame.insert(frame.end(), {kReadDeviceIdentification, kBasicIdentification, 0x00});
        appendCrc(frame);
        return frame;
    }
    appendU16(frame, poll.first);
    appendU16(frame, poll.count);
    if (poll.function == kReadWriteRegisters) {
        appendU16(frame, poll.first);
        appendU16(frame, 1);
        frame.push_back(2);
        // Only the low 15 bits of the round are kept, so the top bit stays set whatever the round:
        // round 5 writes 0x8005.
        appendU16(frame, static_cast<std::uint16_t>(0x8000U | (round & 0x7FFFU)));
    }
    appendCrc(frame);
    return frame;
}

}  // namespace

void PlcTally::count(ReplyOutcome outcome) {
    switch (outcome) {
        case ReplyOutcome::Answered:
            ++answered;
            break;
        case ReplyOutcome::Exception:
            ++exceptions;
            break;
        case ReplyOutcome::CrcFailure:
            ++crcFailures;
            break;
        case ReplyOutcome::WrongReply:
            ++wrongReplies;
            break;
        case ReplyOutcome::TimedOut:
            ++timedOut;
            break;
    }
}

Plc::Plc(PlcPlan plan, Clock::time_point start, Clock::duration gap)
    : plan_(std::move(plan)), gap_(gap), roundStart_(start), nextRequest_(start) {}

std::optional<Bytes> Plc::request(Clock::time_point now) {
    if (awaited_ || now < nextRequest_) {
        return std::nullopt;
    }
    awaited_ = step_ < plan_.polls.size() ? pollRequest(plan_.polls[step_], round_)
                                          : orvell::compensationTemperatureQuery();
    // Bytes left from the last exchange would be judged as the start of this reply.
    heard_.clear();
    deadline_ = now + plan_.timeout;
    return awaited_;
}

std::optional<ReplyOutcome> Plc::hear(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    if (!awaited_) {
        return std::nullopt;
    }
    heard_.insert(heard_.end(), bytes.begin(), bytes.end());
    // A reply may come in pieces, so everything heard since the request is judged again at each
    // arrival.
    const auto outcome = judgeReply(*awaited_, heard_);
    if (outcome) {
        finish(now);
    }
    return outcome;
}

std::optional<ReplyOutcome> Plc::expire(Clock::time_point now) {
    if (!awaited_ || now < deadline_) {
        return std::nullopt;
    }
    finish(now);
    return ReplyOutcome::TimedOut;
}

Clock::time_point Plc::nextEvent() const {
    return awaited_ ? deadline_ : nextRequest_;
}

void Plc::finish(Clock::time_point now) {
    awaited_.reset();
    ++step_;
    // Rounds count from 0, hence the 1: with queryEvery 3, rounds 2 and 5 end with the query.
    const bool queryDue = plan_.queryEvery > 0 && (round_ + 1) % plan_.queryEvery == 0;
    if (step_ < plan_.polls.size() + (queryDue ? 1 : 0)) {
        nextRequest_ = now + gap_;
        return;
    }
    step_ = 0;
    ++round_;
    // A round that took 1200 ms of a 1000 ms period is followed after one gap. The next period
    // counts from that actual start, so lost time is not caught up.
    nextRequest_ = std::max(roundStart_ + plan_.period, now + gap_);
    roundStart_ = nextRequest_;
}

}  // namespace orvell::sim
