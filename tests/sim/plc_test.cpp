// The PLC the bus can play beside the master: how it judges a reply, and when it sends what.
#include "sim/plc.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "tests/sim/frames.h"

namespace orvell::sim {

// Stands outside the unnamed namespace because GoogleTest finds a PrintTo by looking in the
// namespace of the type it prints.
void PrintTo(const PlcTally& tally, std::ostream* os) {
    *os << "{requests " << tally.requests << ", answered " << tally.answered << ", exceptions "
        << tally.exceptions << ", CRC failures " << tally.crcFailures << ", wrong replies "
        << tally.wrongReplies << ", timed out " << tally.timedOut << "}";
}

namespace {

using std::chrono::milliseconds;
using test::withCrc;

// Unlike the Modbus frames below, the query carries no CRC. Its first byte is what run() tells it
// apart by.
const Bytes kQuery{0xAA, 0x04, 0x0B, 0xAA};
const Bytes kRead5 = withCrc({5, 0x03, 0, 0, 0, 2});
// Two registers make four data bytes, so the whole reply is nine bytes: address, function, byte
// count, data and a two-byte CRC.
const Bytes kReply5 = withCrc({5, 0x03, 4, 1, 2, 3, 4});

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct JudgeCase {
    const char* name;
    Bytes request;
    Bytes heard;
    // Empty while the bytes heard are too few to judge, which is different from a wrong reply: the
    // master keeps listening.
    std::optional<ReplyOutcome> outcome;
};

class ReplyJudgement : public testing::TestWithParam<JudgeCase> {};

TEST_P(ReplyJudgement, AsAMasterJudgesIt) {
    EXPECT_EQ(judgeReply(GetParam().request, GetParam().heard), GetParam().outcome);
}

// What is judged first shows in the mixed cases. Noise in front shifts the frame by one byte and
// counts as a CRC failure, not as another address. The short byte count has a right CRC but
// announces 2 data bytes where two registers need 4, so it is a wrong reply. The temperature reply
// has no CRC, and a wrong closing byte makes it a wrong reply too.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyJudgement,
    testing::Values(
        JudgeCase{"TheReplyAskedFor", kRead5, kReply5, ReplyOutcome::Answered},
        JudgeCase{"NotYetWhole", kRead5, Bytes(kReply5.begin(), kReply5.end() - 1), std::nullopt},
        JudgeCase{"BytesAfterItDoNotCount", kRead5, joined(kReply5, {0xFF}),
                  ReplyOutcome::Answered},
        JudgeCase{"AnException", kRead5, withCrc({5, 0x83, 2}), ReplyOutcome::Exception},
        JudgeCase{"Function4RefusedByOurTransmitters", withCrc({9, 0x04, 0, 0, 0, 2}),
                  withCrc({9, 0x84, 1}), ReplyOutcome::Exception},
        JudgeCase{"AWrongCrc", kRead5, joined(Bytes(kReply5.begin(), kReply5.end() - 1), {0}),
                  ReplyOutcome::CrcFailure},
        JudgeCase{"NoiseInFront", kRead5, joined({0x00}, kReply5), ReplyOutcome::CrcFailure},
        JudgeCase{"AnotherAddress", kRead5, withCrc({6, 0x03, 4, 1, 2, 3, 4}),
                  ReplyOutcome::WrongReply},
        JudgeCase{"AShortByteCount", kRead5, withCrc({5, 0x03, 2, 1, 2}), ReplyOutcome::WrongReply},
        JudgeCase{"TheTemperature",
                  kQuery,
                  {0xAA, 0x08, 0x0B, 0, 0, 0xC8, 0x41, 0xAA},
                  ReplyOutcome::Answered},
        JudgeCase{"TheTemperatureNotYetWhole",
                  kQuery,
                  {0xAA, 0x08, 0x0B, 0, 0, 0xC8, 0x41},
                  std::nullopt},
        JudgeCase{"AGarbledTemperature",
                  kQuery,
                  {0xAA, 0x08, 0x0B, 0, 0, 0xC8, 0x41, 0x00},
                  ReplyOutcome::WrongReply}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// A PLC run in steps of a millisecond against a bus whose transmitters answer every request
// 5 ms after it, right, except those at the silent address.
struct Sent {
    int atMs;
    // The address polled, or 0xAA for the temperature query.
    std::uint8_t to;

    // Lets EXPECT_EQ compare whole vectors of what was sent, times included.
    bool operator==(const Sent&) const = default;
};

struct PlcRun {
    std::vector<Sent> sent;
    PlcTally tally;
};

// Requests are counted here and outcomes as hear() and expire() return them. A request whose reply
// or time-out falls after `untilMs` is counted with no outcome, so the tally can hold more
// requests than outcomes. A `silent` of 0 silences nobody, as no plan here polls address 0.
PlcRun run(const PlcPlan& plan, int untilMs, std::uint8_t silent) {
    const Clock::time_point start{};
    Plc plc(plan, start, milliseconds{2});
    PlcRun result;
    // The millisecond the reply arrives, and its bytes. One slot is enough because the PLC has one
    // request under way at a time.
    std::optional<std::pair<int, Bytes>> reply;
    for (int ms = 0; ms <= untilMs; ++ms) {
        const auto now = start + milliseconds{ms};
        // Hearing comes before the time-out check, so a reply arriving in the same millisecond is
        // offered to the PLC first.
        if (reply && reply->first == ms) {
            if (const auto outcome = plc.hear(reply->second, now)) {
                result.tally.count(*outcome);
            }
            reply.reset();
        }
        if (const auto outcome = plc.expire(now)) {
            result.tally.count(*outcome);
        }
        const auto request = plc.request(now);
        if (!request) {
            continue;
        }
        ++result.tally.requests;
        result.sent.push_back({ms, (*request)[0]});
        if ((*request)[0] == kQuery[0]) {
            reply = {ms + 5, {0xAA, 0x08, 0x0B, 0, 0, 0xC8, 0x41, 0xAA}};
        } else if ((*request)[0] != silent) {
            // Byte 5 of the request is the low byte of the register count: 2 registers give a byte
            // count of 4. The resize then adds that many zero bytes, and the CRC must come last to
            // cover them.
            Bytes answer{(*request)[0], (*request)[1],
                         static_cast<std::uint8_t>(2 * (*request)[5])};
            answer.resize(answer.size() + answer[2]);
            appendCrc(answer);
            reply = {ms + 5, answer};
        }
    }
    return result;
}

struct ScheduleCase {
    const char* name;
    PlcPlan plan;
    int untilMs;
    std::uint8_t silent;
    std::vector<Sent> sent;
    PlcTally tally;
};

// Without it GoogleTest would print the raw bytes of the case as its parameter.
void PrintTo(const ScheduleCase& c, std::ostream* os) {
    *os << c.name;
}

class PlcSchedule : public testing::TestWithParam<ScheduleCase> {};

TEST_P(PlcSchedule, SendsInTurnAndWaitsForEachReply) {
    const ScheduleCase& c = GetParam();
    const PlcRun result = run(c.plan, c.untilMs, c.silent);
    EXPECT_EQ(result.sent, c.sent);
    EXPECT_EQ(result.tally, c.tally);
}

const PlcPoll kPoll5{5, 0x03, 0, 2};
const PlcPoll kPoll9{9, 0x03, 0, 2};

// The plan's fields are the polls, the period between rounds, the time-out and after how many
// rounds the query goes out, 0 for not at all. In the first case the request at 107 ms would be
// answered at 112 ms, past the end at 110, hence 5 answers to 6 requests. In the last, the silent
// address times out at 20 ms, 9 is asked at 22 and answers at 27, and the overdue round starts at
// 29. That request times out at 49, just inside the 50 ms run, for a second time-out.
INSTANTIATE_TEST_SUITE_P(
    Table, PlcSchedule,
    testing::Values(
        // Each reply comes 5 ms after its request; the next request follows 2 ms later.
        ScheduleCase{"PollsInTurnEveryPeriod",
                     {{kPoll5, kPoll9}, milliseconds{50}, milliseconds{20}, 0},
                     110,
                     0,
                     {{0, 5}, {7, 9}, {50, 5}, {57, 9}, {100, 5}, {107, 9}},
                     {.requests = 6, .answered = 5}},
        ScheduleCase{"ASilentOneTimesOutAndTheNextFollows",
                     {{kPoll5, kPoll9}, milliseconds{50}, milliseconds{20}, 0},
                     60,
                     5,
                     {{0, 5}, {22, 9}, {50, 5}},
                     {.requests = 3, .answered = 1, .timedOut = 1}},
        ScheduleCase{"TheQueryAfterEverySecondRound",
                     {{kPoll5}, milliseconds{30}, milliseconds{10}, 2},
                     100,
                     0,
                     {{0, 5}, {30, 5}, {37, 0xAA}, {60, 5}, {90, 5}, {97, 0xAA}},
                     {.requests = 6, .answered = 5}},
        ScheduleCase{"ARoundLongerThanThePeriodIsFollowedAtOnce",
                     {{kPoll5, kPoll9}, milliseconds{10}, milliseconds{20}, 0},
                     50,
                     5,
                     {{0, 5}, {22, 9}, {29, 5}},
                     {.requests = 3, .answered = 1, .timedOut = 2}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// While a request waits, the next event is its time-out, 20 ms after it. Once answered it is the
// next round, counted from the start of the last one: 50 ms, not 2 ms after the reply at 3 ms.
TEST(Plc, NextEventIsTheNextRequestOrTheEndOfTheWait) {
    const Clock::time_point start{};
    Plc plc({{kPoll5}, milliseconds{50}, milliseconds{20}, 0}, start, milliseconds{2});
    EXPECT_EQ(plc.nextEvent(), start);
    ASSERT_TRUE(plc.request(start));
    EXPECT_FALSE(plc.request(start)) << "one request at a time";
    EXPECT_EQ(plc.nextEvent(), start + milliseconds{20});
    // The PLC gathers what it hears: four bytes give no outcome, and the other five complete the
    // reply.
    EXPECT_FALSE(plc.hear(Bytes(kReply5.begin(), kReply5.begin() + 4), start));
    EXPECT_EQ(plc.hear(Bytes(kReply5.begin() + 4, kReply5.end()), start + milliseconds{3}),
              ReplyOutcome::Answered);
    EXPECT_EQ(plc.nextEvent(), start + milliseconds{50});
    EXPECT_FALSE(plc.hear(kReply5, start + milliseconds{4})) << "nothing awaited";
}

}  // namespace
}  // namespace orvell::sim
