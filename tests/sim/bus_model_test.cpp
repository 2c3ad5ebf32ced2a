/*
 * Feeds request frames to a simulated bus of transmitters and checks the transmissions that come
 * back: their bytes, their delay and their character time. A request goes in through `hear` with a
 * moment and, optionally, the line settings; the bus's state carries over to the next call, so the
 * order of calls within a test matters. Values contain noise drawn from a seed, so many tests run
 * a second bus with the same seed and the same requests and compare the two. Collisions on the
 * line and the drift of the pressure value are also tested directly.
 */
#include "sim/bus_model.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "sim/collision.h"
#include "sim/drift.h"
#include "tests/sim/frames.h"

namespace orvell::sim {
namespace {

using std::chrono::milliseconds;
using test::withCrc;

// A fixed moment, so that drifting values repeat from run to run and two buses asked at it can be
// compared.
const Clock::time_point kNow = Clock::time_point{} + milliseconds{123'456};
constexpr std::uint32_t kSeed = 7;

// Everything but the address and temperature keeps its default, so two calls with the same
// arguments give equal transmitters. `ShapeTheReply` relies on that.
Transmitter at(std::uint8_t address, float temperature = 25.0F) {
    Transmitter transmitter;
    transmitter.address = address;
    transmitter.temperature = temperature;
    return transmitter;
}

// The temperature query has no address and no CRC in Modbus form, so it is written out without
// `withCrc`. The bus has to decide by itself which transmitter answers.
const Bytes kQuery{0xAA, 0x04, 0x0B, 0xAA};
// Function 0x03 on transmitter 5, from register 0, two registers: the four data bytes of one
// float.
const Bytes kReadPrimary5 = withCrc({5, 0x03, 0, 0, 0, 2});

// The temperature an AA reply carries.
float temperatureIn(const Bytes& reply) {
    // The float's bytes start at index 3, lowest byte first, the opposite order to a Modbus read
    // reply.
    return std::bit_cast<float>(
        static_cast<std::uint32_t>(reply[3] | reply[4] << 8 | reply[5] << 16 | reply[6] << 24));
}

float primaryIn(const Bytes& reply) {
    // The data follows address, function and byte count, so it starts at index 3, highest byte
    // first.
    return std::bit_cast<float>(
        static_cast<std::uint32_t>(reply[3] << 24 | reply[4] << 16 | reply[5] << 8 | reply[6]));
}

// A leaking transmitter's value falls at its rate from the bus's start, beside
// the same transmitter without a leak.
TEST(BusModel, ALeakLowersTheValueAtItsRate) {
    Transmitter leaking = at(5);
    leaking.leakPerMinute = 30.0F;
    BusModel tight({at(5)}, kSeed);
    BusModel leaky({leaking}, kSeed);
    // The leak counts from the bus's start, so the moment comes from the running clock and not
    // from `kNow`.
    const Clock::time_point later = Clock::now() + std::chrono::minutes(2);
    const auto held = tight.hear(kReadPrimary5, later, std::nullopt);
    const auto fallen = leaky.hear(kReadPrimary5, later, std::nullopt);
    ASSERT_EQ(held.size(), 1U);
    ASSERT_EQ(fallen.size(), 1U);
    // 30 per minute over two minutes is 60. The same seed gives both buses the same noise, which
    // cancels out. The tolerance of 0.01 equals 20 ms of leak and has to cover the time between
    // creating the leaky bus and reading the clock.
    EXPECT_NEAR(primaryIn(held[0].bytes) - primaryIn(fallen[0].bytes), 60.0, 0.01);
}

// One fault, one request, and what should become of the healthy reply. Describing the result as a
// change to that reply avoids spelling out values that contain noise.
struct FaultCase {
    const char* name;
    Faults faults;
    Bytes request;
    // The reply of a transmitter without faults, with the same seed, turned into the expected
    // one; no value: nothing is sent.
    std::function<std::optional<Transmission>(Transmission)> expected;
    // Whether the request is still carried out.
    bool stored;
};

class FaultsDoWhatTheySay : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultsDoWhatTheySay, ShapeTheReply) {
    const FaultCase& c = GetParam();
    BusModel healthy({at(5)}, kSeed);
    const auto normal = healthy.hear(c.request, kNow, std::nullopt);
    // `normal[0]` is read below, so the healthy bus must have answered; each request in the table
    // is one it replies to.
    ASSERT_EQ(normal.size(), 1U);

    Transmitter faulty = at(5);
    faulty.faults = c.faults;
    BusModel bus({faulty}, kSeed);
    const auto replies = bus.hear(c.request, kNow, std::nullopt);
    const auto expected = c.expected(normal[0]);
    if (expected) {
        ASSERT_EQ(replies.size(), 1U);
        // Compares the whole transmission, so a fault that also changed the delay or the character
        // time would fail here.
        EXPECT_EQ(replies[0], *expected);
    } else {
        EXPECT_TRUE(replies.empty());
    }
    Transmitter stored = healthy.transmitters()[0];
    Transmitter kept = at(5);
    // The healthy transmitter after the request shows what carrying it out does, and a fresh one
    // shows the state before it. Both get the case's faults, so the comparison below can differ
    // just in what the request stored.
    stored.faults = kept.faults = c.faults;
    EXPECT_EQ(bus.transmitters()[0], c.stored ? stored : kept);
}

// Function 0x10 writes one register, number 2, with the value 2. The healthy transmitter accepts
// it and echoes address, function, register and count.
const Bytes kWriteParity = withCrc({5, 0x10, 0, 2, 0, 1, 2, 0, 2});
// Register 3 holds the transmitter's own address, so carrying this out would move it from 5 to 12.
const Bytes kWriteAddress12 = withCrc({5, 0x10, 0, 3, 0, 1, 2, 0, 12});

// Reads are marked as not stored because they leave a transmitter as it was. For writes the flag
// separates faults that spoil just the reply, such as a bad CRC, from those that refuse or ignore
// the request.
INSTANTIATE_TEST_SUITE_P(
    Table, FaultsDoWhatTheySay,
    testing::Values(
        FaultCase{"Silent", Faults{.silent = true}, kWriteParity,
                  [](Transmission) { return std::optional<Transmission>{}; }, false},
        FaultCase{"BadCrc", Faults{.badCrc = true}, kReadPrimary5,
                  [](Transmission reply) {
                      // A read reply has 9 bytes: address, function, count, four of data, then the
                      // CRC at 7 and 8. Inverting both CRC bytes makes sure they no longer match.
                      reply.bytes[7] ^= 0xFF;
                      reply.bytes[8] ^= 0xFF;
                      return std::optional{reply};
                  },
                  false},
        FaultCase{"BadCrcOnAWrite", Faults{.badCrc = true}, kWriteParity,
                  [](Transmission reply) {
                      // The echo of a write has 8 bytes, so its CRC sits at 6 and 7. The write
                      // itself is still stored.
                      reply.bytes[6] ^= 0xFF;
                      reply.bytes[7] ^= 0xFF;
                      return std::optional{reply};
                  },
                  true},
        FaultCase{"Delay", Faults{.delay = milliseconds{40}}, kReadPrimary5,
                  [](Transmission reply) {
                      reply.delay = milliseconds{40};
                      return std::optional{reply};
                  },
                  false},
        FaultCase{"ShortByteCount", Faults{.shortByteCount = 2}, kReadPrimary5,
                  [](Transmission reply) {
                      // Cuts the data to its first two bytes and gives the frame a fresh CRC, so
                      // the reply is valid in itself and just shorter than what was asked for.
                      reply.bytes = withCrc({5, 0x03, 2, reply.bytes[3], reply.bytes[4]});
                      return std::optional{reply};
                  },
                  false},
        FaultCase{"LongerByteCountPadsWithZeros", Faults{.shortByteCount = 6}, kReadPrimary5,
                  [](Transmission reply) {
                      // Asking for 6 bytes where the value has 4 keeps those four and adds two
                      // zeros, again under a matching CRC.
                      reply.bytes = withCrc({5, 0x03, 6, reply.bytes[3], reply.bytes[4],
                                             reply.bytes[5], reply.bytes[6], 0, 0});
                      return std::optional{reply};
                  },
                  false},
        FaultCase{"ShortLeavesWriteEchoesAlone", Faults{.shortByteCount = 2}, kWriteParity,
                  [](Transmission reply) { return std::optional{reply}; }, true},
        FaultCase{"ExceptionOnARead", Faults{.exceptionCode = 4}, kReadPrimary5,
                  [](Transmission reply) {
                      // An exception reply sets the top bit of the function code, so 0x03 becomes
                      // 0x83, followed by the exception code.
                      reply.bytes = withCrc({5, 0x83, 4});
                      return std::optional{reply};
                  },
                  false},
        FaultCase{"ExceptionRefusesAWrite", Faults{.exceptionCode = 6}, kWriteParity,
                  [](Transmission reply) {
                      // 0x10 with the top bit set is 0x90. The write is refused, so the parity
                      // register must keep its old value.
                      reply.bytes = withCrc({5, 0x90, 6});
                      return std::optional{reply};
                  },
                  false},
        FaultCase{"ExceptionLeavesTheTemperatureQueryAlone", Faults{.exceptionCode = 4}, kQuery,
                  [](Transmission reply) { return std::optional{reply}; }, false},
        FaultCase{"BadCrcLeavesTheTemperatureQueryAlone", Faults{.badCrc = true}, kQuery,
                  [](Transmission reply) { return std::optional{reply}; }, false},
        FaultCase{"LockedRefusesAWrite", Faults{.locked = true}, kWriteParity,
                  [](Transmission reply) {
                      // A locked transmitter refuses writes with exception code 4, though the case
                      // itself sets no code.
                      reply.bytes = withCrc({5, 0x90, 4});
                      return std::optional{reply};
                  },
                  false},
        FaultCase{"LockedLeavesReadsAlone", Faults{.locked = true}, kReadPrimary5,
                  [](Transmission reply) { return std::optional{reply}; }, false},
        FaultCase{"ExceptionGoesBeforeLocked", Faults{.exceptionCode = 6, .locked = true},
                  kWriteParity,
                  [](Transmission reply) {
                      // With both faults on, the configured code 6 is sent and not the 4 of a
                      // locked transmitter.
                      reply.bytes = withCrc({5, 0x90, 6});
                      return std::optional{reply};
                  },
                  false},
        FaultCase{"StuckEchoesAWriteButStoresNothing", Faults{.stuck = true}, kWriteParity,
                  [](Transmission reply) { return std::optional{reply}; }, false},
        FaultCase{"StuckEchoesANewAddressFromItButStaysPut", Faults{.stuck = true}, kWriteAddress12,
                  [](Transmission reply) { return std::optional{reply}; }, false},
        FaultCase{"StuckStillRefusesABadValue", Faults{.stuck = true},
                  withCrc({5, 0x10, 0, 2, 0, 1, 2, 0, 3}),
                  [](Transmission reply) { return std::optional{reply}; }, false},
        FaultCase{"LockedGoesBeforeStuck", Faults{.locked = true, .stuck = true}, kWriteParity,
                  [](Transmission reply) {
                      // Stuck alone would echo the write; locked is checked first, so the refusal
                      // with code 4 goes out.
                      reply.bytes = withCrc({5, 0x90, 4});
                      return std::optional{reply};
                  },
                  false}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

TEST(BusModelFaults, NoiseComesBeforeAnUntouchedReply) {
    BusModel healthy({at(5)}, kSeed);
    const auto normal = healthy.hear(kReadPrimary5, kNow, std::nullopt);
    Transmitter noisy = at(5);
    noisy.faults.noiseBytes = 3;
    BusModel bus({noisy}, kSeed);
    const auto replies = bus.hear(kReadPrimary5, kNow, std::nullopt);
    ASSERT_EQ(replies.size(), 1U);
    ASSERT_EQ(replies[0].bytes.size(), normal[0].bytes.size() + 3);
    // Just the number of noise bytes is fixed, not their values. The reply after them equals the
    // healthy one, so producing noise must not disturb the draw that goes into the pressure value.
    EXPECT_EQ(Bytes(replies[0].bytes.begin() + 3, replies[0].bytes.end()), normal[0].bytes);
}

TEST(BusModelFaults, SwitchOnAndOffAtRunTime) {
    BusModel bus({at(5), at(9)}, kSeed);
    // `setFaults` finds the transmitter by address and returns whether there was one.
    EXPECT_TRUE(bus.setFaults(9, Faults{.silent = true}));
    EXPECT_TRUE(bus.hear(withCrc({9, 0x03, 0, 0, 0, 2}), kNow, std::nullopt).empty());
    EXPECT_EQ(bus.hear(kReadPrimary5, kNow, std::nullopt).size(), 1U);
    // The new faults replace the old ones as a whole, so a default `Faults` switches everything
    // off.
    EXPECT_TRUE(bus.setFaults(9, Faults{}));
    EXPECT_EQ(bus.hear(withCrc({9, 0x03, 0, 0, 0, 2}), kNow, std::nullopt).size(), 1U);
    EXPECT_FALSE(bus.setFaults(10, Faults{.silent = true}));
}

TEST(BusModel, OnlyTheAddressedTransmitterAnswers) {
    BusModel bus({at(5), at(9), at(17)}, kSeed);
    const auto replies = bus.hear(withCrc({9, 0x03, 0, 3, 0, 1}), kNow, std::nullopt);
    ASSERT_EQ(replies.size(), 1U);
    // Register 3 holds the address, so the reply is two data bytes, 0 and 9. It carries no noise
    // and can be written out in full.
    EXPECT_EQ(replies[0].bytes, withCrc({9, 0x03, 2, 0, 9}));
    EXPECT_EQ(replies[0].delay, milliseconds{0});
    EXPECT_TRUE(bus.hear(withCrc({6, 0x03, 0, 3, 0, 1}), kNow, std::nullopt).empty());
}

TEST(BusModel, CountsRequestsWithARightCrcPerAddress) {
    BusModel bus({at(5)}, kSeed);
    bus.hear(kReadPrimary5, kNow, std::nullopt);
    // Requests are counted by the address they carry, even when no transmitter has it: this read
    // and the write below make 2 for address 200.
    bus.hear(withCrc({200, 0x03, 0, 0, 0, 2}), kNow, std::nullopt);
    bus.hear(withCrc({200, 0x10, 0, 3, 0, 1, 2, 0, 4}), kNow, std::nullopt);
    // The same read with zeros for its CRC, which does not match, so address 5 stays at 1.
    bus.hear(Bytes{5, 0x03, 0, 0, 0, 2, 0, 0}, kNow, std::nullopt);
    // Carries no address, so it goes into a count of its own.
    bus.hear(kQuery, kNow, std::nullopt);
    EXPECT_EQ(bus.requestsSeen(5), 1U);
    EXPECT_EQ(bus.requestsSeen(200), 2U);
    EXPECT_EQ(bus.requestsSeen(6), 0U);
    EXPECT_EQ(bus.temperatureQueriesSeen(), 1U);
}

TEST(BusModel, TemperatureQueryGoesToTheLastTransmitterAddressed) {
    BusModel bus({at(5, 21.0F), at(9, 22.0F), at(17, 23.0F)}, kSeed);
    auto temperatureAnswered = [&] {
        const auto replies = bus.hear(kQuery, kNow, std::nullopt);
        // NaN equals nothing, itself included, so an `EXPECT_EQ` on it fails whenever the query
        // did not get exactly one answer.
        return replies.size() == 1 ? temperatureIn(replies[0].bytes) : NAN;
    };
    EXPECT_EQ(temperatureAnswered(), 21.0F) << "the first transmitter before any request";
    bus.hear(withCrc({17, 0x03, 0, 0, 0, 2}), kNow, std::nullopt);
    EXPECT_EQ(temperatureAnswered(), 23.0F);
    bus.hear(withCrc({100, 0x03, 0, 0, 0, 2}), kNow, std::nullopt);
    EXPECT_EQ(temperatureAnswered(), 23.0F) << "a request nobody hears changes nothing";
    // Function 0x06 is not accepted, but the request was addressed to 9 and heard there, so the
    // query moves to 9.
    bus.hear(withCrc({9, 0x06, 0, 0, 0, 2}), kNow, std::nullopt);
    EXPECT_EQ(temperatureAnswered(), 22.0F) << "refused requests were heard too";
    bus.setFaults(9, Faults{.silent = true});
    // The query stays with the silent 9; no other transmitter steps in for it.
    EXPECT_TRUE(bus.hear(kQuery, kNow, std::nullopt).empty());
}

// Instruments come and go while the bus runs: one connected at a taken address collides with the
// one there, disconnecting takes the one connected last, and the query goes on to the same
// transmitter, or to nobody once it has gone, until a request is heard again.
TEST(BusModel, TransmittersConnectAndDisconnectWhileItRuns) {
    BusModel bus({at(5, 21.0F), at(9, 22.0F), at(17, 23.0F)}, kSeed);
    const auto temperatureAnswered = [&] {
        const auto replies = bus.hear(kQuery, kNow, std::nullopt);
        return replies.size() == 1 ? temperatureIn(replies[0].bytes) : NAN;
    };
    bus.hear(withCrc({17, 0x03, 0, 0, 0, 2}), kNow, std::nullopt);
    // Moves 17 from the third place on the bus to the second, so the bus must not remember the
    // last addressed transmitter by a position that has gone stale.
    EXPECT_TRUE(bus.disconnect(9));
    EXPECT_EQ(temperatureAnswered(), 23.0F) << "17 still, though it moved up the bus";

    // Joins behind the first transmitter 5; the temperature of 30 tells the two apart further
    // down.
    bus.connect(at(5, 30.0F));
    const auto collided = bus.hear(kReadPrimary5, kNow, std::nullopt);
    ASSERT_EQ(collided.size(), 1U);
    // Both answer at the same moment with different noise in their values, so the merged frame
    // fails its CRC.
    EXPECT_FALSE(crcMatches(collided[0].bytes));
    EXPECT_TRUE(bus.disconnect(5));
    ASSERT_EQ(bus.transmitters().size(), 2U);
    EXPECT_EQ(bus.transmitters()[0].temperature, 21.0F) << "the first 5 stays";
    EXPECT_TRUE(crcMatches(bus.hear(kReadPrimary5, kNow, std::nullopt).at(0).bytes));

    // The reads above went to 5, so 17 has to be addressed again before its removal can leave the
    // query without an owner.
    bus.hear(withCrc({17, 0x03, 0, 0, 0, 2}), kNow, std::nullopt);
    EXPECT_TRUE(bus.disconnect(17));
    // NaN here means that no transmitter replied: the query does not fall back to the first one,
    // as it does before any request.
    EXPECT_TRUE(std::isnan(temperatureAnswered())) << "the one that answered it has gone";
    bus.hear(kReadPrimary5, kNow, std::nullopt);
    EXPECT_EQ(temperatureAnswered(), 21.0F);
    EXPECT_FALSE(bus.disconnect(17));
}

// Two at one address answer at once, and their replies collide on the line: equal replies
// (an echo of the address register, after 9 took address 5) arrive intact, different ones
// (two primary values) as one frame of the right length whose CRC fails.
TEST(BusModel, TwoTransmittersAtOneAddressCollide) {
    BusModel bus({at(5), at(9)}, kSeed);
    BusModel alone({at(5)}, kSeed);
    // Writes 5 into the address register of transmitter 9, so from here on both answer to address
    // 5.
    bus.hear(withCrc({9, 0x10, 0, 3, 0, 1, 2, 0, 5}), kNow, std::nullopt);
    const Bytes readAddress = withCrc({5, 0x03, 0, 3, 0, 1});
    const auto equal = bus.hear(readAddress, kNow, std::nullopt);
    ASSERT_EQ(equal.size(), 1U);
    // Equal bits survive being merged, so the line shows exactly what a single transmitter would
    // send.
    EXPECT_EQ(equal[0].bytes, alone.hear(readAddress, kNow, std::nullopt)[0].bytes);

    const auto different = bus.hear(kReadPrimary5, kNow, std::nullopt);
    ASSERT_EQ(different.size(), 1U) << "one transmission on the line";
    // Both replies have 9 bytes and start together, so the merged frame has 9 as well.
    EXPECT_EQ(different[0].bytes.size(), 9U);
    EXPECT_FALSE(crcMatches(different[0].bytes));
}

// Replies that overlap on the line collide from the byte where the later one started; one that
// starts after the other has ended arrives apart. A 9-byte read reply at 9600 baud without parity
// takes 9 character times of 1.04 ms.
struct OverlapCase {
    const char* name;
    milliseconds first;
    milliseconds second;
    // The transmissions on the line, by their size; the first starts at the earlier latency.
    std::vector<std::size_t> sizes;
};

class TwoAtOneAddressWithLatencies : public testing::TestWithParam<OverlapCase> {};

TEST_P(TwoAtOneAddressWithLatencies, CollideWhereTheyOverlap) {
    const OverlapCase& c = GetParam();
    Transmitter first = at(5);
    // A range with equal ends gives a fixed latency, so the overlap does not depend on the seed.
    first.latency = {c.first, c.first};
    Transmitter second = at(5);
    second.latency = {c.second, c.second};
    BusModel bus({first, second}, kSeed);
    const auto replies = bus.hear(kReadPrimary5, kNow, std::nullopt);
    std::vector<std::size_t> sizes;
    for (const Transmission& reply : replies) {
        sizes.push_back(reply.bytes.size());
    }
    EXPECT_EQ(sizes, c.sizes);
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies[0].delay, std::min(c.first, c.second));
    // Two entries in `sizes` mean the replies stayed apart, and the first must then be intact. One
    // entry means they merged, and the differing noise in their values breaks the CRC.
    EXPECT_EQ(crcMatches(replies[0].bytes), c.sizes.size() == 2)
        << "collided replies carry different values";
}

// The later reply starts at the character its delay falls in, rounded down. 5 ms is 4.8 character
// times, so it starts at byte 4 and the line carries 4 + 9 = 13 bytes. 9 ms is 8.6, which gives 8
// + 9 = 17. A reply lasts 9.4 ms, so at 10 ms the two stay apart. Which transmitter is the late
// one makes no difference.
INSTANTIATE_TEST_SUITE_P(
    Table, TwoAtOneAddressWithLatencies,
    testing::Values(OverlapCase{"Together", milliseconds{20}, milliseconds{20}, {9}},
                    OverlapCase{"SecondFiveMsLater", milliseconds{20}, milliseconds{25}, {13}},
                    OverlapCase{"SecondEarlier", milliseconds{25}, milliseconds{20}, {13}},
                    OverlapCase{"SecondInTheLastByte", milliseconds{0}, milliseconds{9}, {17}},
                    OverlapCase{
                        "SecondAfterTheFirstEnded", milliseconds{0}, milliseconds{10}, {9, 9}},
                    OverlapCase{"FarApart", milliseconds{5}, milliseconds{200}, {9, 9}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// `offset` is the index in `first` at which `later` begins, and `line` is what a listener
// receives.
struct CollisionCase {
    const char* name;
    Bytes first;
    Bytes later;
    std::size_t offset;
    Bytes line;
};

class Collision : public testing::TestWithParam<CollisionCase> {};

TEST_P(Collision, IsAWiredAndOverAnIdleLine) {
    const CollisionCase& c = GetParam();
    // Where both send, a bit reads 1 only if both send 1: 0x0F with 0x3C gives 0x0C. An idle line
    // reads as ones, so bytes sent by one side alone come through unchanged. With offset 1, {0x0F,
    // 0xF0} and {0x3C, 0x11} give 0x0F, then 0xF0 & 0x3C = 0x30, then 0x11.
    EXPECT_EQ(collide(c.first, c.later, c.offset), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Collision,
    testing::Values(
        CollisionCase{"EqualBytesArriveAsSent", {5, 3, 4}, {5, 3, 4}, 0, {5, 3, 4}},
        CollisionCase{"DifferingBitsReadZero", {0x0F, 0xF0}, {0x3C, 0xFF}, 0, {0x0C, 0xF0}},
        CollisionCase{"TheLongerTailArrivesAsSent", {0x0F}, {0x3C, 0x11}, 0, {0x0C, 0x11}},
        CollisionCase{
            "ALaterStartOverlapsTheTail", {0x0F, 0xF0}, {0x3C, 0x11}, 1, {0x0F, 0x30, 0x11}},
        CollisionCase{
            "ALaterStartWithinALongerFirst", {1, 2, 0xFF, 4}, {0x0F}, 2, {1, 2, 0x0F, 4}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

TEST(BusModelLatency, EachReplyDrawsItsOwnWithinTheRangeAndTheSeedRepeatsThem) {
    Transmitter jittery = at(5);
    jittery.latency = {milliseconds{40}, milliseconds{80}};
    BusModel bus({jittery}, kSeed);
    BusModel again({jittery}, kSeed);
    // Both start outside the range of 40 to 80 on the far side, so the first reply replaces them.
    milliseconds least{1000};
    milliseconds most{0};
    for (int i = 0; i < 200; ++i) {
        const auto replies = bus.hear(kReadPrimary5, kNow, std::nullopt);
        ASSERT_EQ(replies.size(), 1U);
        const milliseconds delay = replies[0].delay;
        EXPECT_GE(delay, milliseconds{40});
        EXPECT_LE(delay, milliseconds{80});
        least = std::min(least, delay);
        most = std::max(most, delay);
        // Compares delay and bytes together, so the second bus has to make the same draws in the
        // same order for all 200 replies.
        EXPECT_EQ(again.hear(kReadPrimary5, kNow, std::nullopt), replies) << "reply " << i;
    }
    // Staying within the range would also hold for a constant delay. Reaching the outer 5 ms at
    // both ends shows that the draws really vary.
    EXPECT_LT(least, milliseconds{45}) << "the draws must spread over the range";
    EXPECT_GT(most, milliseconds{75});
}

// The delay fault lengthens the one wait; a fixed latency draws nothing, so the value noise of
// the seed stays what it was without it.
TEST(BusModelLatency, AFixedLatencyAndTheDelayFaultAddUp) {
    Transmitter late = at(5);
    late.latency = {milliseconds{60}, milliseconds{60}};
    late.faults.delay = milliseconds{15};
    BusModel bus({late}, kSeed);
    BusModel prompt({at(5)}, kSeed);
    for (int i = 0; i < 3; ++i) {
        const auto replies = bus.hear(kReadPrimary5, kNow, std::nullopt);
        ASSERT_EQ(replies.size(), 1U);
        // 60 ms of latency plus 15 ms of fault.
        EXPECT_EQ(replies[0].delay, milliseconds{75});
        // The prompt bus has no latency at all. If the fixed latency took a number from the
        // generator, the noise would shift and the bytes would differ by the second reply at the
        // latest.
        EXPECT_EQ(replies[0].bytes, prompt.hear(kReadPrimary5, kNow, std::nullopt).at(0).bytes);
    }
}

// A transmitter still waking answers its first request late, the rest at its latency; one
// connected later wakes as it joins.
TEST(BusModelLatency, TheFirstReplyAfterPowerUpTakesTheWakeDelay) {
    Transmitter waking = at(5);
    waking.latency = {milliseconds{20}, milliseconds{20}};
    waking.wakeDelay = milliseconds{330};
    BusModel bus({waking}, kSeed);
    const Bytes readOther = withCrc({6, 0x03, 0, 0, 0, 2});
    // A request to another address must not use up the wake delay of 5.
    EXPECT_TRUE(bus.hear(readOther, kNow, std::nullopt).empty()) << "not asked: still waking";
    std::vector<milliseconds> delays;
    for (const Bytes& request : {kReadPrimary5, kReadPrimary5, kQuery}) {
        for (const Transmission& reply : bus.hear(request, kNow, std::nullopt)) {
            delays.push_back(reply.delay);
        }
    }
    // The first reply takes 330 + 20 = 350 ms. The wake delay is then spent, for the temperature
    // query too, which 5 answers as the last one addressed.
    EXPECT_EQ(delays, (std::vector{milliseconds{350}, milliseconds{20}, milliseconds{20}}));

    Transmitter joining = waking;
    // Copied from the test's own `waking`, which still has its wake delay; just the transmitter
    // inside the bus has used it up.
    joining.address = 6;
    bus.connect(joining);
    EXPECT_EQ(bus.hear(readOther, kNow, std::nullopt).at(0).delay, milliseconds{350});
}

// Behind a gateway that answers for absent devices, a request to an address nobody answers
// (nobody there, or one that does not hear the line) gets the gateway's exception at once;
// one answered, a broadcast and the AA query do not.
TEST(BusModel, AGatewayAnswersForAnAbsentDevice) {
    Transmitter silent = at(7);
    silent.faults.silent = true;
    // The third argument is the exception code the gateway answers with; the last check uses a bus
    // without one.
    BusModel bus({at(5), silent}, kSeed, 0x0B);
    const LineSettings line{9600, kParityNone};
    // Nobody has address 6, while 7 is there but silent. From the master's side the two look the
    // same, so both get the gateway's reply.
    for (const std::uint8_t absent : {std::uint8_t{6}, std::uint8_t{7}}) {
        const auto replies = bus.hear(withCrc({absent, 0x03, 0, 0, 0, 2}), kNow, line);
        ASSERT_EQ(replies.size(), 1U) << int{absent};
        // The reply carries the absent device's address, as if it had answered itself, with 0x03
        // turned into 0x83.
        EXPECT_EQ(replies[0].bytes, withCrc({absent, 0x83, 0x0B}));
        EXPECT_EQ(replies[0].delay, milliseconds{0});
    }
    const auto present = bus.hear(kReadPrimary5, kNow, line);
    ASSERT_EQ(present.size(), 1U);
    EXPECT_EQ(present[0].bytes.size(), 9U) << "the transmitter's own reply";
    // Address 0 is the broadcast, which no device answers, so silence is not a sign of an absent
    // one.
    EXPECT_TRUE(bus.hear(withCrc({0, 0x03, 0, 0, 0, 2}), kNow, line).empty());
    EXPECT_EQ(bus.hear(kQuery, kNow, line).size(), 1U)
        << "the query goes to the last addressed, as ever";
    BusModel bare({at(5)}, kSeed);
    EXPECT_TRUE(bare.hear(withCrc({6, 0x03, 0, 0, 0, 2}), kNow, line).empty());
}

// Transmitter 9 cuts frames by silence alone: it hears only the frames cut so, and what it
// hears is not counted again, the line's frames being those cut by length.
TEST(BusModel, EachTransmitterHearsTheFramesCutItsWay) {
    Transmitter bySilence = at(9);
    bySilence.cutting = FrameCutting::BySilenceAlone;
    BusModel bus({at(5), bySilence}, kSeed);
    const Bytes read9 = withCrc({9, 0x03, 0, 3, 0, 1});
    // Without a fourth argument the frame counts as cut by length. Transmitter 9 does not hear it,
    // yet the line counts it as a request to 9.
    EXPECT_TRUE(bus.hear(read9, kNow, std::nullopt).empty());
    // The other way round: 5 listens to frames cut by length, so it ignores this one, and the
    // count for 5 stays at 0.
    EXPECT_TRUE(bus.hear(kReadPrimary5, kNow, std::nullopt, FrameCutting::BySilenceAlone).empty());
    const auto replies = bus.hear(read9, kNow, std::nullopt, FrameCutting::BySilenceAlone);
    ASSERT_EQ(replies.size(), 1U);
    EXPECT_EQ(replies[0].bytes, withCrc({9, 0x03, 2, 0, 9}));
    Bytes merged = kQuery;
    merged.insert(merged.end(), read9.begin(), read9.end());
    // With no silence between them the query and the read arrive as one frame, in which 9
    // recognises neither.
    EXPECT_TRUE(bus.hear(merged, kNow, std::nullopt, FrameCutting::BySilenceAlone).empty());
    // The same read went in twice, once for each way of cutting, but just the frame cut by length
    // was counted.
    EXPECT_EQ(bus.requestsSeen(9), 1U);
    EXPECT_EQ(bus.requestsSeen(5), 0U);

    // 9 heard a request last, so the query is its to answer, cut its way.
    EXPECT_TRUE(bus.hear(kQuery, kNow, std::nullopt).empty());
    EXPECT_EQ(bus.hear(kQuery, kNow, std::nullopt, FrameCutting::BySilenceAlone).size(), 1U);
    // Two queries went in as well, and again the one cut by silence is left out.
    EXPECT_EQ(bus.temperatureQueriesSeen(), 1U);
}

TEST(BusModel, NobodyAnswersTheQueryForADeviceThatDoesNotKnowIt) {
    Transmitter stranger = at(9);
    stranger.knowsTemperatureQuery = false;
    BusModel bus({at(5), stranger}, kSeed);
    EXPECT_EQ(bus.hear(kQuery, kNow, std::nullopt).size(), 1U) << "5, before any request";
    EXPECT_EQ(bus.hear(withCrc({9, 0x03, 0, 3, 0, 1}), kNow, std::nullopt).size(), 1U);
    // The query now belongs to 9, which does not know it. It is not passed back to 5, which
    // answered it before.
    EXPECT_TRUE(bus.hear(kQuery, kNow, std::nullopt).empty());
}

TEST(BusModel, StrictLineSilencesTransmittersSetOtherwise) {
    Transmitter fast = at(9);
    fast.baudCode = 4;  // 19200
    fast.parityCode = kParityEven;
    BusModel bus({at(5), fast}, kSeed);
    const LineSettings factory{9600, kParityNone};
    const LineSettings fastEven{19200, kParityEven};
    const Bytes read9 = withCrc({9, 0x03, 0, 0, 0, 2});
    EXPECT_EQ(bus.hear(kReadPrimary5, kNow, factory).size(), 1U);
    // With line settings given, a transmitter hears a request only if its own settings match them;
    // at 9600 the one set to 19200 stays silent.
    EXPECT_TRUE(bus.hear(read9, kNow, factory).empty());
    EXPECT_EQ(bus.hear(read9, kNow, fastEven).size(), 1U);
    EXPECT_TRUE(bus.hear(kReadPrimary5, kNow, fastEven).empty());
    EXPECT_EQ(bus.hear(kReadPrimary5, kNow, std::nullopt).size(), 1U) << "not strict";
    // The third field says that the parity of the line cannot be seen. 9 is set to even and the
    // line says none, but this is then no mismatch.
    const LineSettings fastParityUnseen{19200, kParityNone, false};
    EXPECT_EQ(bus.hear(read9, kNow, fastParityUnseen).size(), 1U) << "the baud rate alone counts";
    // The baud rate is still compared, so 5 at 9600 does not hear a line running at 19200.
    EXPECT_TRUE(bus.hear(kReadPrimary5, kNow, fastParityUnseen).empty());
}

TEST(BusModel, NewLineSettingsTakeEffectAfterTheReply) {
    BusModel bus({at(5)}, kSeed);
    const LineSettings factory{9600, kParityNone};
    // Parity even, baud 19200: the echo still goes out at 9600 without parity.
    const auto replies =
        bus.hear(withCrc({5, 0x10, 0, 2, 0, 3, 6, 0, 2, 0, 5, 0, 4}), kNow, factory);
    // The write covers registers 2 to 4: parity 2 (even), address 5 (unchanged) and baud code 4
    // (19200). Keeping the address lets the same read be used before and after.
    ASSERT_EQ(replies.size(), 1U);
    // The reply's character time shows the speed it was sent at, here still that of the old
    // settings.
    EXPECT_EQ(replies[0].characterTime, characterTime(9600, kParityNone));
    // The new settings hold from the next request on, so the old line no longer reaches the
    // transmitter.
    EXPECT_TRUE(bus.hear(kReadPrimary5, kNow, factory).empty());
    const auto after = bus.hear(kReadPrimary5, kNow, LineSettings{19200, kParityEven});
    ASSERT_EQ(after.size(), 1U);
    EXPECT_EQ(after[0].characterTime, characterTime(19200, kParityEven));
}

TEST(BusModel, PrimaryValueMovesAroundItsBase) {
    Transmitter transmitter = at(5);
    transmitter.basePressure = 250.5F;
    BusModel bus({transmitter}, kSeed);
    // Start values beyond any reading, so the first one sets both.
    float lowest = INFINITY;
    float highest = -INFINITY;
    for (int second = 0; second < 60; ++second) {
        // The empty last argument means no line settings, so the request is heard whatever the
        // transmitter is set to. The moment advances by a second each time, because the drift
        // depends on it.
        const auto replies = bus.hear(kReadPrimary5, kNow + std::chrono::seconds{second}, {});
        ASSERT_EQ(replies.size(), 1U);
        const float value = primaryIn(replies[0].bytes);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // Half a percent of swing and a twentieth of noise around 250.5.
    EXPECT_GT(lowest, 250.5F * 0.99F);
    EXPECT_LT(highest, 250.5F * 1.01F);
    EXPECT_GT(highest - lowest, 1.0F) << "the value must move over a minute";
}

TEST(Drift, StaysWithinSwingAndNoise) {
    for (const float base : {0.0F, 100.0F, -40.0F}) {
        // Half a percent of swing and a twentieth of noise, taken of the base's size plus one.
        // That gives 0.5555 for 100 and 0.2255 for -40, and still 0.0055 for 0, where a share of
        // the base alone would be nothing.
        const float limit = (std::fabs(base) + 1.0F) * 0.0055F;
        for (int ms = 0; ms < 60'000; ms += 250) {
            // The two ends and the middle of the noise range; the bound must hold at the extremes
            // too.
            for (const double noise : {-1.0, 0.0, 1.0}) {
                const float value = driftingPressure(base, ms, 0.3, noise);
                // The small factor allows for rounding in the float arithmetic.
                EXPECT_LE(std::fabs(value - base), limit * 1.0001F) << base << " at " << ms;
            }
        }
    }
    // With the noise at zero, just the 15 seconds between the two calls can make the values
    // differ.
    EXPECT_NE(driftingPressure(0.0F, 0, 0.0, 0.0), driftingPressure(0.0F, 15'000, 0.0, 0.0))
        << "a base of zero moves too";
}

}  // namespace
}  // namespace orvell::sim
