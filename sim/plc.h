#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/frame_cutter.h"
#include "sim/reply_judgement.h"
#include "sim/rtu_frame.h"

namespace orvell::sim {

// One request a PLC on the bus makes every round: a read of COUNT registers from FIRST by
// function 0x03 or 0x04, or one of the functions other makers' devices serve beside them:
// 0x08, diagnostics, with FIRST its sub-function and COUNT its data word; 0x17, a read of COUNT
// registers from FIRST and, at once, a write of the round number with its top bit set (a
// command word) into register FIRST; 0x2B, a read of a device's basic identification (FIRST
// and COUNT unused).
struct PlcPoll {
    std::uint8_t address = 1;
    std::uint8_t function = 0x03;
    std::uint16_t first = 0;
    std::uint16_t count = 2;

    bool operator==(const PlcPoll&) const = default;
};

// A PLC's schedule: a round of its polls in turn every `period`, each request waiting for its
// reply or its time-out and the next following a frame gap after; after every `queryEvery`-th
// round (0: never) the temperature query as well, which the transmitter polled last answers.
// A round that takes longer than the period is followed by the next at once.
struct PlcPlan {
    std::vector<PlcPoll> polls;  // at least one
    std::chrono::milliseconds period{1000};
    std::chrono::milliseconds timeout{100};
    unsigned queryEvery = 0;

    bool operator==(const PlcPlan&) const = default;
};

// What a PLC has sent and made of the replies.
struct PlcTally {
    std::uint64_t requests = 0;
    std::uint64_t answered = 0;
    std::uint64_t exceptions = 0;
    std::uint64_t crcFailures = 0;
    std::uint64_t wrongReplies = 0;
    std::uint64_t timedOut = 0;

    void count(ReplyOutcome outcome);
    bool operator==(const PlcTally&) const = default;
};

// A second master on the bus, a PLC polling its own transmitters on its plan. It hears every
// byte on the line but its own, and judges what comes while it waits for a reply.
class Plc {
  public:
    Plc(PlcPlan plan, Clock::time_point start, Clock::duration gap);

    // The request due at `now`, if one is: the PLC sends it and waits for its reply.
    std::optional<Bytes> request(Clock::time_point now);
    // Bytes heard on the line at `now`. The outcome, once they complete a reply awaited.
    std::optional<ReplyOutcome> hear(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // TimedOut, once the wait for a reply has run out.
    std::optional<ReplyOutcome> expire(Clock::time_point now);
    // When the next request is due, or the wait for a reply runs out.
    Clock::time_point nextEvent() const;

  private:
    void finish(Clock::time_point now);

    PlcPlan plan_;
    Clock::duration gap_;
    Clock::time_point roundStart_;
    Clock::time_point nextRequest_;
    std::uint64_t round_ = 0;
    // The poll of the round to send next; one past the last: the temperature query.
    std::size_t step_ = 0;
    std::optional<Bytes> awaited_;
    Bytes heard_;
    Clock::time_point deadline_{};
};

}  // namespace orvell::sim
