#include "modbus/poll_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "tests/modbus/case_name.h"

namespace orvell {

// Readable failures: what the tick does.
void PrintTo(const AcquisitionTick& t, std::ostream* os) {
    if (t.emptyCell) {
        *os << " empty(" << t.emptyCell->row << ", " << t.emptyCell->column << ")";
    }
    *os << " index " << int{t.busPollIndex};
    if (t.request) {
        *os << " poll " << int{t.request->frame[0]};
    }
}

namespace {

using Bytes = std::vector<std::uint8_t>;
using enum RequestCode;

const Bytes kPollOf5{0x05, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC5, 0x8F};
const Bytes kTemperatureQuery{0xAA, 0x04, 0x0B, 0xAA};
const Bytes kFound59{5, 9};
const Bytes kFound35{3, 5};
const Bytes kFound5{5};

PollRequest busPollOf(std::uint8_t address) {
    return {primaryValueRequest(address), PollBusValue, true};
}

struct AcquisitionCase {
    const char* name;
    PollInputs in;
    AcquisitionTick expected;
};

void PrintTo(const AcquisitionCase& c, std::ostream* os) {
    *os << c.name;
}

class AcquisitionFirstTick : public testing::TestWithParam<AcquisitionCase> {};

TEST_P(AcquisitionFirstTick, PollsTheInstrumentAtTheBusPollIndex) {
    AcquisitionRound round;
    EXPECT_EQ(round.tick(GetParam().in), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, AcquisitionFirstTick,
    testing::Values(AcquisitionCase{"BusPageShown",
                                    {.busPage = true, .found = kFound59},
                                    {.busPollIndex = 0, .request = busPollOf(5)}},
                    AcquisitionCase{"SecondInstrument",
                                    {.busPage = true, .busPollIndex = 1, .found = kFound35},
                                    {.busPollIndex = 1, .request = busPollOf(5)}},
                    AcquisitionCase{"OtherPageShown", {.found = kFound59}, {}},
                    AcquisitionCase{"SearchRunning",
                                    {.busPage = true, .searchRunning = true, .found = kFound59},
                                    {}},
                    AcquisitionCase{"NothingFound", {.busPage = true}, {}},
                    // A search that found fewer than before: the round starts over.
                    AcquisitionCase{"IndexPastTheEnd",
                                    {.busPage = true, .busPollIndex = 2, .found = kFound5},
                                    {.busPollIndex = 0, .request = busPollOf(5)}},
                    // Monitoring has no say over the acquisition poll.
                    AcquisitionCase{"WhileMonitoring",
                                    {.busPage = true, .monitoring = true, .found = kFound5},
                                    {.busPollIndex = 0, .request = busPollOf(5)}}),
    test::caseName<AcquisitionCase>);

// What happened on the line before a tick, besides the timer's own poll and
// its answer.
struct Meanwhile {
    RequestCode pending = PollBusValue;  // the newest request's code at the tick
    bool bytesArrived = false;           // bytes came (that request's answer, say)
};

constexpr std::uint64_t kReplyBytes = 9;

// The bus page shown with a found list, and instruments that answer or not.
// The worker's part is played as it does it: a value shown moves the index on
// and is recorded with the round.
class AcquisitionBus : public testing::Test {
  protected:
    // One tick; the polled instrument answers unless it is silent.
    AcquisitionTick tick(const Bytes& silent, Meanwhile meanwhile = {}) {
        if (meanwhile.bytesArrived) {
            received += kReplyBytes;
        }
        const AcquisitionTick t = round.tick({.busPage = true,
                                              .busPollIndex = index,
                                              .found = found,
                                              .pending = meanwhile.pending,
                                              .received = received});
        index = t.busPollIndex;
        if (!t.request) {
            return t;
        }
        const std::uint8_t address = t.request->frame[0];
        polled.push_back(address);
        if (std::find(silent.begin(), silent.end(), address) == silent.end()) {
            received += kReplyBytes;
            round.answered({index, address});
            index = index + 1U >= found.size() ? 0 : static_cast<std::uint8_t>(index + 1);
        }
        return t;
    }

    // Ticks `count` times; the ticks that empty a cell, by their number from 1.
    std::vector<std::pair<int, BusCell>> ticks(int count, const Bytes& silent,
                                               Meanwhile meanwhile = {}) {
        std::vector<std::pair<int, BusCell>> emptied;
        for (int n = 1; n <= count; ++n) {
            if (const AcquisitionTick t = tick(silent, meanwhile); t.emptyCell) {
                emptied.emplace_back(n, *t.emptyCell);
            }
        }
        return emptied;
    }

    AcquisitionRound round;
    Bytes found{5, 9, 12, 20};
    std::uint8_t index = 0;
    std::uint64_t received = 0;
    Bytes polled;
};

using Emptied = std::vector<std::pair<int, BusCell>>;

// 9 is silent: the round passes over it and asks every instrument once a
// round, in list order; its cell empties at the tick after its third missed
// poll, and once only.
TEST_F(AcquisitionBus, SilentInstrumentIsPassedOverAndShownEmptyAfterThreeMisses) {
    EXPECT_EQ(ticks(16, {9}), (Emptied{{11, busValueCell(1)}}));
    EXPECT_EQ(polled, (Bytes{5, 9, 12, 20, 5, 9, 12, 20, 5, 9, 12, 20, 5, 9, 12, 20}));
}

// Answering again clears its count: two misses later it is still shown.
TEST_F(AcquisitionBus, AnAnswerStartsTheCountAfresh) {
    EXPECT_EQ(ticks(8, {9}), Emptied{});  // two misses
    EXPECT_EQ(ticks(4, {}), Emptied{});   // answers
    EXPECT_EQ(ticks(8, {9}), Emptied{});  // two misses
    EXPECT_EQ(ticks(4, {9}), (Emptied{{3, busValueCell(1)}}));
}

// A request sent after the poll (the monitor timer's) takes its answer's
// place: the round moves on, and the poll counts neither way, unless nothing
// at all has arrived since it was sent.
TEST_F(AcquisitionBus, PollWhoseAnswerAnotherRequestMayHaveTakenCountsNeitherWay) {
    found = {9};
    EXPECT_EQ(ticks(6, {9}, {PollPrimaryValue, true}), Emptied{});
    EXPECT_EQ(ticks(6, {9}, {PollCompensationTemperature, true}), Emptied{});
    EXPECT_EQ(ticks(4, {9}), (Emptied{{3, busValueCell(0)}}));
}

TEST_F(AcquisitionBus, PollAfterWhichNothingArrivedWentUnansweredWhateverWasSent) {
    found = {9};
    EXPECT_EQ(ticks(4, {9}, {PollPrimaryValue, false}), (Emptied{{4, busValueCell(0)}}));
}

// A single instrument is asked at every tick.
TEST_F(AcquisitionBus, SingleSilentInstrumentIsAskedAtEveryTick) {
    found = {5};
    EXPECT_EQ(ticks(4, {5}), (Emptied{{4, busValueCell(0)}}));
    EXPECT_EQ(polled, (Bytes{5, 5, 5, 5}));
}

// The index set elsewhere while a poll is out (the table built anew, an
// instrument chosen) is where the next poll goes.
TEST_F(AcquisitionBus, IndexSetElsewhereWhileAPollIsOutIsKept) {
    tick({5, 9});  // 5 is asked and does not answer
    index = 3;
    tick({});
    EXPECT_EQ(polled, (Bytes{5, 20}));
}

// Polls out when the round stops (another page, a search, the table built
// anew) are forgotten: nothing counts against their instruments.
TEST_F(AcquisitionBus, PollsOutWhenTheRoundStopsAreForgotten) {
    const PollInputs away{.found = found, .pending = PollBusValue};
    for (int stop = 0; stop < 6; ++stop) {
        EXPECT_FALSE(tick({5}).emptyCell) << "stop " << stop;
        if (stop % 2 == 0) {
            EXPECT_EQ(round.tick(away), AcquisitionTick{});
        } else {
            round.restart();
        }
        index = 0;
    }
    EXPECT_FALSE(tick({5}).emptyCell);
    EXPECT_EQ(polled, (Bytes{5, 5, 5, 5, 5, 5, 5}));
}

const PollRequest kPrimaryPollOf5{kPollOf5, PollPrimaryValue, false};
const PollRequest kTemperaturePoll{kTemperatureQuery, PollCompensationTemperature, false};

TEST(MonitorRound, AlternatesPrimaryValueAndTemperature) {
    MonitorRound round;
    const PollInputs in{.monitoring = true, .monitoredAddress = 5};
    for (const PollRequest& expected :
         {kPrimaryPollOf5, kTemperaturePoll, kPrimaryPollOf5, kTemperaturePoll}) {
        EXPECT_EQ(round.tick(in).request, expected);
    }
}

// Through a Modbus TCP gateway the query cannot pass: every tick polls, and a silent
// instrument is emptied at the send after its third missed poll, with no query between.
TEST(MonitorRound, WhereTheQueryCannotPassEveryTickPolls) {
    MonitorRound round;
    const PollInputs in{.monitoring = true,
                        .monitoredAddress = 5,
                        .pending = PollPrimaryValue,
                        .aaQueryCarried = false};
    std::vector<int> emptied;
    for (int n = 1; n <= 5; ++n) {
        const MonitorTick t = round.tick(in);
        EXPECT_EQ(t.request, kPrimaryPollOf5) << "send " << n;
        if (t.emptyValue) {
            emptied.push_back(n);
        }
    }
    EXPECT_EQ(emptied, (std::vector<int>{4}));
}

TEST(MonitorRound, BlockedTicksSendNothingAndKeepTheAlternation) {
    const PollInputs on{.monitoring = true, .monitoredAddress = 5};
    for (const PollInputs& blocked :
         {PollInputs{.monitoredAddress = 5},
          PollInputs{.searchRunning = true, .monitoring = true, .monitoredAddress = 5}}) {
        MonitorRound round;
        EXPECT_EQ(round.tick(on).request, kPrimaryPollOf5);
        EXPECT_EQ(round.tick(blocked), MonitorTick{});
        EXPECT_EQ(round.tick(on).request, kTemperaturePoll);
    }
}

// The monitored instrument, not the one the bus acquisition polls next, and
// with nothing found at all.
TEST(MonitorRound, PollsTheMonitoredInstrumentWhereverTheBusPollIndexIs) {
    const Bytes found{3, 7, 9};
    const PollInputs cases[] = {
        {.monitoring = true, .busPollIndex = 0, .monitoredAddress = 5},
        {.monitoring = true, .busPollIndex = 2, .found = found, .monitoredAddress = 5},
    };
    for (const PollInputs& in : cases) {
        MonitorRound round;
        EXPECT_EQ(round.tick(in).request, kPrimaryPollOf5);
    }
}

// Monitoring of 5; each primary-value poll is answered or not, the
// temperature query never (many instruments do not know it).
class MonitoredInstrument : public testing::Test {
  protected:
    // Sends `polls` primary-value polls, each followed by the temperature
    // query, with `meanwhile` before each send; the sends at which the field
    // empties, by their number from 1.
    std::vector<int> sends(int polls, bool answers,
                           Meanwhile meanwhile = {.pending = PollPrimaryValue}) {
        std::vector<int> emptied;
        for (int n = 1; n <= 2 * polls; ++n) {
            if (meanwhile.bytesArrived) {
                received += kReplyBytes;
            }
            const MonitorTick t = round.tick({.monitoring = true,
                                              .monitoredAddress = monitored,
                                              .pending = meanwhile.pending,
                                              .received = received});
            if (t.emptyValue) {
                emptied.push_back(n);
            }
            const bool poll = t.request && t.request->code == PollPrimaryValue;
            if (poll && answers) {
                received += kReplyBytes;
                round.answered(monitored);
            }
        }
        return emptied;
    }

    MonitorRound round;
    std::uint8_t monitored = 5;
    std::uint64_t received = 0;
};

TEST_F(MonitoredInstrument, SilentIsShownEmptyAtTheSendAfterItsThirdMissedPoll) {
    EXPECT_EQ(sends(5, false), (std::vector<int>{6}));
}

TEST_F(MonitoredInstrument, AnsweringPollsKeepItsValueThoughTheQueryGoesUnanswered) {
    EXPECT_EQ(sends(10, true), std::vector<int>{});
}

TEST_F(MonitoredInstrument, AnAnswerStartsTheCountAfresh) {
    EXPECT_EQ(sends(2, false), std::vector<int>{});
    EXPECT_EQ(sends(1, true), std::vector<int>{});
    // The query given up by now, every send is a poll; the first, after the last query and
    // the answered poll before it, counts neither way.
    EXPECT_EQ(sends(2, false), std::vector<int>{});
    EXPECT_EQ(sends(2, false), (std::vector<int>{1}));
}

// The bus acquisition's poll sent after the monitor's may have taken its
// answer's place; not when nothing has arrived since.
TEST_F(MonitoredInstrument, PollWhoseAnswerAnotherRequestMayHaveTakenCountsNeitherWay) {
    EXPECT_EQ(sends(5, false, {PollBusValue, true}), std::vector<int>{});
    EXPECT_EQ(sends(3, false, {PollBusValue, false}), (std::vector<int>{6}));
}

// The requests a monitor sends to an instrument that answers every poll that reaches it and
// never the temperature query; `losesPollAfterQuery`: it keeps the query's bytes, as devices
// that frame by length do, and loses the poll that follows. 'p' a poll, 'q' the query, 'E' a
// send at which the field empties.
std::string monitorSends(MonitorRound& round, int count, bool losesPollAfterQuery,
                         std::uint64_t& received) {
    std::string sent;
    bool afterQuery = false;
    for (int n = 0; n < count; ++n) {
        const MonitorTick t =
            round.tick({.monitoring = true, .monitoredAddress = 5, .received = received});
        const bool poll = t.request->code == PollPrimaryValue;
        sent += t.emptyValue ? "E" : "";
        sent += poll ? "p" : "q";
        if (poll && !(afterQuery && losesPollAfterQuery)) {
            received += kReplyBytes;
            round.answered(5);
        }
        afterQuery = !poll;
    }
    return sent;
}

TEST(MonitorRound, QueryLeftUnansweredThreeTimesIsAskedAgainOnlyAfterTheNextOpening) {
    for (const bool loses : {false, true}) {
        MonitorRound round;
        std::uint64_t received = 0;
        EXPECT_EQ(monitorSends(round, 10, loses, received), "pqpqpqpppp") << loses;
        round.portOpened();
        EXPECT_EQ(monitorSends(round, 4, loses, received), "pqpq") << loses;
    }
}

// The value stays shown: the first poll the query's bytes cost counts neither way, and the
// query is given up before the others add up to three.
TEST(MonitorRound, PollsLostToAnUnknownQueryNeverEmptyTheValue) {
    MonitorRound round;
    std::uint64_t received = 0;
    EXPECT_EQ(monitorSends(round, 30, true, received), "pqpqpq" + std::string(24, 'p'));
}

// Silent from just after its first value, before it ever answered the query: it cannot be
// told from one that lost that poll to the query, so the value empties a poll later.
TEST(MonitorRound, SilentBeforeAnyQueryAnsweredIsShownEmptyAPollLater) {
    MonitorRound round;
    std::uint64_t received = 0;
    std::string sent;
    for (int n = 0; n < 10; ++n) {
        const MonitorTick t =
            round.tick({.monitoring = true, .monitoredAddress = 5, .received = received});
        sent += t.emptyValue ? "E" : "";
        sent += t.request->code == PollPrimaryValue ? "p" : "q";
        if (n == 0) {
            received += kReplyBytes;
            round.answered(5);
        }
    }
    EXPECT_EQ(sent, "pqpqpqppEpp");
}

// A transmitter that answers the query keeps the alternation; silent later, its value empties
// at the send after its third missed poll, as before.
TEST(MonitorRound, AnsweredQueryKeepsTheAlternation) {
    MonitorRound round;
    std::uint64_t received = 0;
    std::string sent;
    for (int n = 0; n < 20; ++n) {
        const bool silent = n >= 10;
        const MonitorTick t =
            round.tick({.monitoring = true, .monitoredAddress = 5, .received = received});
        sent += t.emptyValue ? "E" : "";
        const bool poll = t.request->code == PollPrimaryValue;
        sent += poll ? "p" : "q";
        if (!silent) {
            received += kReplyBytes;
            poll ? round.answered(5) : round.temperatureAnswered();
        }
    }
    EXPECT_EQ(sent,
              "pqpqpqpqpq"
              "pqpqpEq"
              "pppp");
}

TEST_F(MonitoredInstrument, AnotherInstrumentChosenIsCountedAfresh) {
    EXPECT_EQ(sends(2, false), std::vector<int>{});
    monitored = 9;
    EXPECT_EQ(sends(2, false), std::vector<int>{});
    EXPECT_EQ(sends(2, false), (std::vector<int>{2}));
}

}  // namespace
}  // namespace orvell
