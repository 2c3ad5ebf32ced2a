/*
 * Runs a SimBus inside the test process and talks to it over real pseudo-terminals, writing raw
 * frames and comparing the bytes that come back. A typical test sets up options and transmitters,
 * starts the bus, opens a port on its link, and then compares the replies with the bus's own
 * records of frames, requests and PLC outcomes. Those records may trail the bytes on the port, so
 * tests wait for them before reading them. Silence is mostly proved by order instead of by a
 * timeout: a request that must go unanswered is followed by one that is answered, and the first
 * bytes to arrive must belong to the second.
 */
#include "sim/sim_bus.h"

#include <fcntl.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sim/serial_line.h"
#include "tests/sim/frames.h"
#include "tests/sim/line_test_support.h"

namespace orvell::sim {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::TestPort;
using test::withCrc;

// A transmitter with its default settings at the given address; tests change the fields they care
// about afterwards.
Transmitter at(std::uint8_t address) {
    Transmitter transmitter;
    transmitter.address = address;
    return transmitter;
}

// Asks for the two registers of the primary value. A sound reply has 9 bytes: address, function,
// byte count 4, four data bytes and two of CRC.
const Bytes kRead5 = withCrc({5, 0x03, 0, 0, 0, 2});
// Register 3 of transmitter 9, its slave address: a reply that tells who answered.
const Bytes kAddressOf9 = withCrc({9, 0x03, 0, 3, 0, 1});
const Bytes kAddressReply9 = withCrc({9, 0x03, 2, 0, 9});

// Reads the clock in whole milliseconds since its epoch, the form in which the frame records are
// compared below.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// Transmitters 5 and 9 on a pseudo-terminal linked as COM1 in a folder of the test's own.
class SimBusOnPty : public testing::Test {
  protected:
    // By default two transmitters share the bus, so that a test can silence one and use the other
    // to show that the bus still answers.
    SimBusOptions options(std::vector<Transmitter> transmitters = {at(5), at(9)}) {
        SimBusOptions busOptions;
        busOptions.endpoint = {EndpointSpec::Kind::Link, link_.string()};
        busOptions.transmitters = std::move(transmitters);
        return busOptions;
    }

    // Declared before the link, whose path is built from it.
    const test::TempDir dir_;
    const fs::path link_ = dir_.path() / "ports" / "COM1";
};

TEST_F(SimBusOnPty, AnswersThroughItsLinkAndLogsBothWays) {
    SimBus bus(options());
    bus.start();
    ASSERT_TRUE(fs::is_symlink(link_));
    // The link must lead straight to the terminal that the bus reports as its device.
    EXPECT_EQ(fs::read_symlink(link_), bus.device());
    TestPort port(link_.string());
    ASSERT_TRUE(port.isOpen());

    // Taken before the write, so it bounds the time stamp of the received request from below.
    const auto before = nowMs();
    port.write(kRead5);
    const Bytes reply = port.read(9);
    ASSERT_EQ(reply.size(), 9U);
    // Just the start of the reply is fixed here; the four data bytes are a simulated reading, so
    // the CRC vouches for the rest.
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 3), (Bytes{5, 0x03, 4}));
    EXPECT_TRUE(crcMatches(reply));
    port.write(Bytes{0xAA, 0x04, 0x0B, 0xAA});
    // The temperature comes low byte first: 00 00 C8 41 is 0x41C80000, which is 25.0.
    EXPECT_EQ(port.read(8), (Bytes{0xAA, 0x08, 0x0B, 0, 0, 0xC8, 0x41, 0xAA}));

    // Two exchanges make four records, request and reply in turn. The reply can reach the port
    // before its record is visible, hence the wait.
    ASSERT_TRUE(eventually([&] { return bus.frames().size() == 4; }));
    const auto frames = bus.frames();
    EXPECT_EQ(frames[0].direction, Direction::Received);
    EXPECT_EQ(frames[0].bytes, kRead5);
    EXPECT_EQ(frames[1].direction, Direction::Sent);
    EXPECT_EQ(frames[1].bytes, reply);
    EXPECT_EQ(frames[3].direction, Direction::Sent);
    EXPECT_GE(frames[0].timeMs, before);
    EXPECT_LE(frames[0].timeMs, frames[1].timeMs);
    EXPECT_LE(frames[3].timeMs, nowMs());
    EXPECT_EQ(bus.temperatureQueriesSeen(), 1U);
}

TEST_F(SimBusOnPty, OtherAddressesAndBadCrcsGetNoAnswer) {
    SimBus bus(options());
    bus.start();
    TestPort port(link_.string());
    port.write(withCrc({6, 0x03, 0, 0, 0, 2}));
    // The frame is a proper read for 5 apart from the zero CRC, so the CRC alone decides that it
    // is ignored.
    port.write(Bytes{5, 0x03, 0, 0, 0, 2, 0, 0});
    port.write(kAddressOf9);
    // Frames are answered in order: anything said to the first two would come first.
    EXPECT_EQ(port.read(kAddressReply9.size()), kAddressReply9);
    // A request with a good CRC is counted under its address even when nobody is there, while the
    // one with the bad CRC does not count for 5.
    EXPECT_EQ(bus.requestsSeen(6), 1U);
    EXPECT_EQ(bus.requestsSeen(5), 0U);
    EXPECT_EQ(bus.requestsSeen(9), 1U);
}

TEST_F(SimBusOnPty, WritesChangeTheRegistersAndTheAddress) {
    SimBus bus(options());
    bus.start();
    TestPort port(link_.string());
    // Writes registers 2 to 4 at once: parity code 2, address 5, which stays as it is, and baud
    // code 4. The echo repeats the start and the quantity without the values.
    port.write(withCrc({5, 0x10, 0, 2, 0, 3, 6, 0, 2, 0, 5, 0, 4}));
    EXPECT_EQ(port.read(8), withCrc({5, 0x10, 0, 2, 0, 3}));
    // Moves the transmitter to 20. The echo already comes from the new address, so a master that
    // waits for a reply from 5 would not recognise it.
    port.write(withCrc({5, 0x10, 0, 3, 0, 1, 2, 0, 20}));
    EXPECT_EQ(port.read(8), withCrc({20, 0x10, 0, 3, 0, 1}));

    const auto moved = bus.transmitter(20);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->parityCode, kParityEven);
    EXPECT_EQ(moved->baudCode, 4);
    // The transmitter has moved, not been copied: nobody is left at the old address.
    EXPECT_FALSE(bus.transmitter(5));
}

TEST_F(SimBusOnPty, FaultsSwitchAtRunTime) {
    SimBus bus(options());
    bus.start();
    TestPort port(link_.string());

    // Faults are set by address while the bus serves, and the next request already meets them. The
    // request to 9 shows that the silence is that of 5 and not of the bus.
    ASSERT_TRUE(bus.setFaults(5, Faults{.silent = true}));
    port.write(kRead5);
    port.write(kAddressOf9);
    EXPECT_EQ(port.read(kAddressReply9.size()), kAddressReply9);

    ASSERT_TRUE(bus.setFaults(5, Faults{.badCrc = true, .noiseBytes = 2}));
    port.write(kRead5);
    // Two noise bytes go ahead of the nine of the reply, which makes 11; the frame proper
    // therefore starts at index 2.
    const Bytes noisy = port.read(11);
    ASSERT_EQ(noisy.size(), 11U);
    EXPECT_EQ(Bytes(noisy.begin() + 2, noisy.begin() + 5), (Bytes{5, 0x03, 4}));
    EXPECT_FALSE(crcMatches(std::span(noisy).subspan(2)));

    // Setting faults replaces the earlier ones, so an empty set brings sound replies back.
    ASSERT_TRUE(bus.setFaults(5, Faults{}));
    port.write(kRead5);
    EXPECT_TRUE(crcMatches(port.read(9)));
}

// New instruments are connected one after another for commissioning, at the factory address.
TEST_F(SimBusOnPty, InstrumentsConnectAndDisconnectWhileItServes) {
    SimBus bus(options({at(9)}));
    bus.start();
    TestPort port(link_.string());
    const Bytes readAddress1 = withCrc({1, 0x03, 0, 3, 0, 1});
    const Bytes address1 = withCrc({1, 0x03, 2, 0, 1});
    port.write(readAddress1);
    port.write(kAddressOf9);
    EXPECT_EQ(port.read(kAddressReply9.size()), kAddressReply9) << "nobody at 1 yet";

    // The two instruments at address 1 get different pressures so that the reading can tell later
    // which of them is left.
    auto first = at(1);
    first.basePressure = 50.0F;
    bus.connect(first);
    port.write(readAddress1);
    EXPECT_EQ(port.read(address1.size()), address1);
    auto second = at(1);
    second.basePressure = 80.0F;
    bus.connect(second);
    const Bytes readPrimary1 = withCrc({1, 0x03, 0, 0, 0, 2});
    port.write(readPrimary1);
    // Both answer at once. Nine bytes still arrive, but they are garbled and the CRC exposes it.
    EXPECT_FALSE(crcMatches(port.read(9))) << "two at one address collide";

    // One call takes away one transmitter, not everybody at the address, and it is the one
    // connected last.
    ASSERT_TRUE(bus.disconnect(1));
    port.write(readPrimary1);
    const Bytes alone = port.read(9);
    ASSERT_TRUE(crcMatches(alone));
    // The registers come high half first, so the four data bytes are put together from the top: 42
    // 48 00 00 becomes 0x42480000, which is 50.0.
    const float value = std::bit_cast<float>(
        static_cast<std::uint32_t>(alone[3] << 24 | alone[4] << 16 | alone[5] << 8 | alone[6]));
    // The tolerance leaves room for a reading that is not exactly the base pressure, yet is far
    // too small to take 80 for 50.
    EXPECT_NEAR(value, 50.0F, 1.0F) << "the one connected first";
    ASSERT_TRUE(bus.disconnect(1));
    // Both instruments are gone by now, so there is nothing to disconnect; the call reports that
    // and the bus carries on.
    EXPECT_FALSE(bus.disconnect(1));
    EXPECT_TRUE(bus.serving());
}

TEST_F(SimBusOnPty, LateReplyWaitsItsDelay) {
    auto late = at(5);
    late.faults.delay = std::chrono::milliseconds{60};
    SimBus bus(options({late}));
    bus.start();
    TestPort port(link_.string());
    port.write(kRead5);
    ASSERT_EQ(port.read(9).size(), 9U);
    ASSERT_TRUE(eventually([&] { return bus.frames().size() == 2; }));
    const auto frames = bus.frames();
    // The delay is measured between the bus's own time stamps, so the time the test takes to read
    // its port does not count.
    EXPECT_GE(frames[1].timeMs - frames[0].timeMs, 60);
}

TEST_F(SimBusOnPty, ReplyWaitsItsLatencyAndTheDelayFaultOnTopOfIt) {
    auto slowToTurn = at(5);
    // The two figures are the bounds of the latency, so a test can rely on the lower one and no
    // more.
    slowToTurn.latency = {std::chrono::milliseconds{20}, std::chrono::milliseconds{30}};
    SimBus bus(options({slowToTurn}));
    bus.start();
    TestPort port(link_.string());
    port.write(kRead5);
    ASSERT_EQ(port.read(9).size(), 9U);
    ASSERT_TRUE(bus.setFaults(5, Faults{.delay = std::chrono::milliseconds{20}}));
    port.write(kRead5);
    ASSERT_EQ(port.read(9).size(), 9U);
    ASSERT_TRUE(eventually([&] { return bus.frames().size() == 4; }));
    const auto frames = bus.frames();
    // The first exchange has the latency alone, at least 20 ms. The second adds the 20 ms of the
    // fault to it, so at least 40 ms; a delay that replaced the latency could end after 20.
    EXPECT_GE(frames[1].timeMs - frames[0].timeMs, 20);
    EXPECT_GE(frames[3].timeMs - frames[2].timeMs, 40);
}

// Both devices take the AA query for an unknown frame. A request written right behind it
// reaches 5, which cuts frames by their length, but not 9, which cuts by silence alone and so
// takes the query and the request for one frame whose CRC fails. Sent on its own after a
// silence, the request reaches 9 too.
TEST_F(SimBusOnPty, ADeviceCuttingBySilenceLosesARequestRightBehindAnUnknownFrame) {
    auto five = at(5);
    five.knowsTemperatureQuery = false;
    auto nine = at(9);
    nine.knowsTemperatureQuery = false;
    // This alone sets 9 apart from 5 here; otherwise both would cut the frames alike.
    nine.cutting = FrameCutting::BySilenceAlone;
    SimBus bus(options({five, nine}));
    bus.start();
    TestPort port(link_.string());
    const Bytes query{0xAA, 0x04, 0x0B, 0xAA};
    // Joins query and request into one write, so that no silence falls between them. Two writes
    // could leave a gap and make the outcome a matter of chance.
    const auto behindTheQuery = [&](const Bytes& request) {
        Bytes bytes = query;
        bytes.insert(bytes.end(), request.begin(), request.end());
        return bytes;
    };

    port.write(behindTheQuery(kRead5));
    const Bytes reply5 = port.read(9);
    EXPECT_EQ(Bytes(reply5.begin(), reply5.begin() + 3), (Bytes{5, 0x03, 4}));
    port.write(behindTheQuery(kAddressOf9));
    // The bus's count goes by the frames as cut by length, so it rises although 9 itself has
    // missed the request. Waiting for it makes sure that the bytes have been taken in before the
    // silence begins.
    ASSERT_TRUE(eventually([&] { return bus.requestsSeen(9) == 1; }));
    // The bus stamps bytes as they arrive, so these come a silence after the lost request,
    // which the bus has then ended and judged before it takes them.
    std::this_thread::sleep_for(std::chrono::milliseconds{10});
    port.write(kAddressOf9);
    EXPECT_EQ(port.read(kAddressReply9.size()), kAddressReply9);
    // The first write leaves three records, query, request and the reply of 5; the second leaves
    // two, query and request; the last leaves a request and its reply. That makes seven, with the
    // only reply of 9 at index 6.
    ASSERT_TRUE(eventually([&] {
        const auto frames = bus.frames();
        return frames.size() >= 7 && frames.back().direction == Direction::Sent;
    }));
    // Had the request behind the query been answered, its reply would have gone first.
    const auto frames = bus.frames();
    ASSERT_EQ(frames.size(), 7U);
    EXPECT_EQ(frames[3].bytes, query) << "the log shows the frames cut by their length";
    EXPECT_EQ(frames[4].bytes, kAddressOf9);
    EXPECT_EQ(frames[5].bytes, kAddressOf9);
    EXPECT_EQ(frames[6].direction, Direction::Sent);
}

TEST_F(SimBusOnPty, PacedReplyTakesItsCharacterTimes) {
    auto slow = at(5);
    slow.baudCode = 0;  // 1200 baud: 8.3 ms a character
    auto busOptions = options({slow});
    // Pacing sends the reply at the line's speed. Eight characters of 8.33 ms make 66.6 ms, of
    // which the check below asks for 66 whole milliseconds.
    busOptions.pace = true;
    SimBus bus(busOptions);
    bus.start();
    TestPort port(link_.string());
    port.write(kRead5);
    ASSERT_EQ(port.read(9).size(), 9U);
    ASSERT_TRUE(eventually([&] { return bus.frames().size() == 2; }));
    const auto frames = bus.frames();
    // The ninth byte goes eight character times after the first.
    EXPECT_GE(frames[1].timeMs - frames[0].timeMs, 66);
}

// A reply reaches the master no earlier than the adapter's first tick after its last byte went
// out on the line, whether it went whole or paced (at 1200 baud: 75 ms).
class SimBusBursts : public SimBusOnPty, public testing::WithParamInterface<bool> {};

// Runs once with the reply sent whole and once paced; in both runs the adapter must hold it back
// until a tick.
TEST_P(SimBusBursts, HandRepliesOverOnlyAtTheAdaptersTicks) {
    auto slow = at(5);
    slow.baudCode = 0;
    auto busOptions = options({slow});
    busOptions.pace = GetParam();
    const std::int64_t period = 40;
    busOptions.bursts = std::chrono::milliseconds{period};
    SimBus bus(busOptions);
    bus.start();
    TestPort port(link_.string());
    port.write(kRead5);
    const Bytes reply = port.read(9);
    // Taken directly after the read, before the other checks, so that it lies as close as possible
    // to the arrival.
    const auto arrived = nowMs();
    ASSERT_EQ(reply.size(), 9U);
    EXPECT_TRUE(crcMatches(reply));
    ASSERT_TRUE(eventually([&] { return bus.frames().size() == 2; }));
    const auto sent = bus.frames()[1];
    EXPECT_EQ(sent.bytes, reply);
    // Ticks fall on the multiples of 40 ms of the clock. Whole-number division finds the next one:
    // a last byte at 1015 gives 1015 / 40 = 25, plus one is 26, so nothing may arrive before 1040.
    EXPECT_GE(arrived, (sent.timeMs / period + 1) * period);
}

INSTANTIATE_TEST_SUITE_P(PacedOrNot, SimBusBursts, testing::Values(false, true),
                         [](const auto& paramInfo) {
                             // Names the two runs, which would otherwise show up as mere numbers.
                             return std::string(paramInfo.param ? "Paced" : "Whole");
                         });

TEST_F(SimBusOnPty, FloodSendsRandomBytes) {
    SimBus bus(options());
    bus.start();
    TestPort port(link_.string());
    // The bytes go out without a request before them, and the bus records them as one sent frame.
    bus.flood(300);
    const Bytes flood = port.read(300);
    EXPECT_EQ(flood.size(), 300U);
    ASSERT_TRUE(eventually([&] { return !bus.frames().empty(); }));
    // The record's own time is put into the expected value, so the comparison covers the direction
    // and the bytes but not the time.
    EXPECT_EQ(bus.frames()[0], (FrameRecord{bus.frames()[0].timeMs, Direction::Sent, flood}));
}

TEST_F(SimBusOnPty, PullingTheAdapterHangsUpAndPluggingItBackServesAgain) {
    SimBus bus(options());
    bus.start();
    TestPort port(link_.string());
    // Parity code 1 differs from the default 0 and serves as a mark: if plugging the adapter back
    // in made new transmitters, the read at the end would return 0.
    port.write(withCrc({5, 0x10, 0, 2, 0, 1, 2, 0, 1}));
    ASSERT_EQ(port.read(8).size(), 8U);

    bus.pullAdapter();
    // Pulling the adapter ends the terminal under a port that is still open, and takes the link
    // and the device name with it.
    EXPECT_TRUE(port.hungUp());
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
    EXPECT_EQ(bus.device(), "");

    bus.plugAdapter();
    ASSERT_TRUE(fs::is_symlink(link_));
    // The old port stays hung up, so the link has to be opened again to reach the new terminal.
    TestPort again(link_.string());
    ASSERT_TRUE(again.isOpen());
    again.write(withCrc({5, 0x03, 0, 2, 0, 1}));
    EXPECT_EQ(again.read(7), withCrc({5, 0x03, 2, 0, 1})) << "the parity written before";
}

TEST_F(SimBusOnPty, TheMasterMayCloseAndReopenItsPort) {
    SimBus bus(options());
    bus.start();
    {
        // The inner block closes this port before the second one opens, which leaves the terminal
        // without a user for a moment. On Linux the other end then gets read errors, and the bus
        // must not take them for its end.
        TestPort first(link_.string());
        first.write(kAddressOf9);
        ASSERT_EQ(first.read(kAddressReply9.size()), kAddressReply9);
    }
    TestPort second(link_.string());
    second.write(kAddressOf9);
    EXPECT_EQ(second.read(kAddressReply9.size()), kAddressReply9);
    EXPECT_TRUE(bus.serving());
}

TEST_F(SimBusOnPty, ReplacesAStaleLinkAndRemovesItsOwnAtTheEnd) {
    fs::create_directories(link_.parent_path());
    // A link left behind by an earlier run points nowhere. A check that follows links would call
    // the path free, and creating the new link would then fail.
    fs::create_symlink("/dev/pts/nonexistent", link_);
    {
        // The block ends the bus's life, so the check after it sees what the destructor leaves
        // behind.
        SimBus bus(options());
        bus.start();
        EXPECT_EQ(fs::read_symlink(link_), bus.device());
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
}

TEST_F(SimBusOnPty, LeavesAnythingButALinkAlone) {
    fs::create_directories(link_.parent_path());
    // The path is taken by an ordinary file of 10 bytes. The bus must refuse to start and not
    // replace it, and the size shows that it was not written to either.
    std::ofstream(link_) << "not a port";
    SimBus bus(options());
    EXPECT_THROW(bus.start(), std::runtime_error);
    EXPECT_TRUE(fs::is_regular_file(link_));
    EXPECT_EQ(fs::file_size(link_), 10U);
}

TEST_F(SimBusOnPty, StrictLineHearsOnlyTheTransmittersSettings) {
    auto busOptions = options();
    busOptions.strictLine = true;
    SimBus bus(busOptions);
    bus.start();
    TestPort port(link_.string());
    ASSERT_TRUE(port.setLine({19200, kParityEven}));
    port.write(withCrc({9, 0x03, 0, 2, 0, 1}));
    // The request must be taken in before the settings change; still unread at the change, it
    // could be judged by the new ones and answered.
    ASSERT_TRUE(eventually([&] { return bus.requestsSeen(9) == 1; }));
    ASSERT_TRUE(port.setLine({9600, kParityNone}));
    // Asks for the address where the first request asked for the parity, so a late reply to the
    // first could not pass for this one.
    port.write(kAddressOf9);
    EXPECT_EQ(port.read(kAddressReply9.size()), kAddressReply9);
}

// A request at another baud rate or parity goes unanswered: had it been answered, its reply
// would come before the reply to the request that follows at the transmitter's own settings.
struct StrangeLine {
    const char* name;
    LineSettings line;
};

class StrictLineOnPty : public SimBusOnPty, public testing::WithParamInterface<StrangeLine> {};

TEST_P(StrictLineOnPty, LeavesOtherSettingsUnanswered) {
    auto busOptions = options();
    busOptions.strictLine = true;
    SimBus bus(busOptions);
    bus.start();
    TestPort port(link_.string());
    // The parity cases make sense only where the terminal keeps the parity setting. Where it is
    // dropped, the line would look like 9600 without parity and the request would rightly be
    // answered, so the case is skipped.
    if (!port.setLine(GetParam().line) ||
        (GetParam().line.parityCode != kParityNone && !carriesParity(port.fd()))) {
        GTEST_SKIP() << "this kernel keeps no parity on a pseudo-terminal";
    }
    port.write(kAddressOf9);
    // The bus counts the request although no transmitter hears it, which tells that it was dealt
    // with under the strange settings.
    ASSERT_TRUE(eventually([&] { return bus.requestsSeen(9) == 1; }));
    ASSERT_TRUE(port.setLine({9600, kParityNone}));
    port.write(withCrc({9, 0x03, 0, 2, 0, 1}));
    const Bytes parityReply9 = withCrc({9, 0x03, 2, 0, kParityNone});
    EXPECT_EQ(port.read(parityReply9.size()), parityReply9);
}

// Each row differs from the transmitter's 9600 baud without parity in one setting, so a failure
// names the setting that was overlooked.
INSTANTIATE_TEST_SUITE_P(Table, StrictLineOnPty,
                         testing::Values(StrangeLine{"Faster", {19200, kParityNone}},
                                         StrangeLine{"Slower", {4800, kParityNone}},
                                         StrangeLine{"Even", {9600, kParityEven}},
                                         StrangeLine{"Odd", {9600, kParityOdd}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A PLC polls 5 on its own, every 20 ms, and judges what comes back as the transmitter's faults
// have it.
struct PlcCase {
    const char* name;
    Faults faults;
    std::uint8_t function;
    // Points at the one counter that must rise in this case, which lets a single test body serve
    // every outcome.
    std::uint64_t PlcTally::*outcome;
};

class PlcOnPty : public SimBusOnPty, public testing::WithParamInterface<PlcCase> {};

TEST_P(PlcOnPty, JudgesAsTheTransmittersFaultsHaveIt) {
    auto five = at(5);
    five.faults = GetParam().faults;
    auto busOptions = options({five});
    // A single poll of two registers from 0, with the function taken from the case; a function
    // that 5 does not know leads to an exception without any fault.
    busOptions.plc = PlcPlan{{{5, GetParam().function, 0, 2}},
                             std::chrono::milliseconds{20},
                             std::chrono::milliseconds{10},
                             0};
    SimBus bus(busOptions);
    bus.start();
    // Two outcomes are awaited, not one, so the PLC has to go on polling after a failure.
    ASSERT_TRUE(eventually([&] { return bus.plcTally().*GetParam().outcome >= 2; }));
    const PlcTally tally = bus.plcTally();
    // The counters cannot be negative, so the sum equals the expected one just when the other four
    // are zero. They are read from one copy, since the PLC goes on counting meanwhile.
    EXPECT_EQ(
        tally.answered + tally.exceptions + tally.crcFailures + tally.wrongReplies + tally.timedOut,
        tally.*GetParam().outcome)
        << "no other outcome";
    EXPECT_GE(bus.requestsSeen(5), 2U) << "the transmitters hear the PLC";
}

// Function4 needs no fault: the transmitter itself refuses that function. ShortByteCount is a
// reply whose byte count does not fit the request, and it counts as wrong, not as a CRC failure.
INSTANTIATE_TEST_SUITE_P(
    Table, PlcOnPty,
    testing::Values(PlcCase{"Answered", {}, 0x03, &PlcTally::answered},
                    PlcCase{"Silent", {.silent = true}, 0x03, &PlcTally::timedOut},
                    PlcCase{"BadCrc", {.badCrc = true}, 0x03, &PlcTally::crcFailures},
                    PlcCase{"Exception", {.exceptionCode = 4}, 0x03, &PlcTally::exceptions},
                    PlcCase{"Function4", {}, 0x04, &PlcTally::exceptions},
                    PlcCase{
                        "ShortByteCount", {.shortByteCount = 2}, 0x03, &PlcTally::wrongReplies}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The tool on the main link and a listener on the tap are the PLC's neighbours on the pair.
// The tool hears the PLC's requests and every transmission; the listener hears those and the
// tool's requests, all in the order the log has them. What the listener writes into the tap
// is counted, and reaches nobody.
TEST_F(SimBusOnPty, ThePlcsTrafficReachesTheToolAndTheTapHearsEverything) {
    auto busOptions = options();
    // The two polls differ in outcome on purpose: 5 answers function 3, while 9 refuses function
    // 4, so both replies and exceptions pass along the pair.
    busOptions.plc = PlcPlan{{{5, 0x03, 0, 2}, {9, 0x04, 0, 2}},
                             std::chrono::milliseconds{20},
                             std::chrono::milliseconds{10},
                             2};
    busOptions.tapPath = (dir_.path() / "tap").string();
    SimBus bus(busOptions);
    bus.start();
    EXPECT_EQ(fs::read_symlink(busOptions.tapPath), bus.tapDevice());
    TestPort tool(link_.string());
    TestPort tap(busOptions.tapPath);
    ASSERT_TRUE(tool.isOpen());
    ASSERT_TRUE(tap.isOpen());
    tool.write(kAddressOf9);
    // A valid request to 5, so if the tap were heard at all it would be recorded and answered.
    tap.write(kRead5);
    ASSERT_TRUE(eventually(
        [&] { return bus.bytesIntoTap() == kRead5.size() && bus.plcTally().requests >= 5; }));

    Bytes everything;
    Bytes towardTheTool;
    std::size_t fromTheTool = 0;
    // The list is a copy taken while the PLC goes on polling. Each port is later read for just as
    // many bytes as this copy accounts for, so traffic that comes after it does no harm.
    for (const FrameRecord& record : bus.frames()) {
        everything.insert(everything.end(), record.bytes.begin(), record.bytes.end());
        // Received marks what came from the tool, which is not sent back to it; PLC requests and
        // replies are what the tool has to see.
        if (record.direction == Direction::Received) {
            ++fromTheTool;
        } else {
            towardTheTool.insert(towardTheTool.end(), record.bytes.begin(), record.bytes.end());
        }
    }
    EXPECT_EQ(fromTheTool, 1U) << "the tool's request; nothing written into the tap";
    // Comparing the bytes in one run checks the order as well as the content.
    EXPECT_EQ(tap.read(everything.size()), everything);
    EXPECT_EQ(tool.read(towardTheTool.size()), towardTheTool);
    const PlcTally tally = bus.plcTally();
    EXPECT_GT(tally.answered, 0U);
    EXPECT_GT(tally.exceptions, 0U) << "9 refuses function 4";
}

TEST(SimBusOnDevice, ServesANamedTerminal) {
    // Here the test holds the master end and the bus opens the other one by its name, the reverse
    // of the tests above. No link is involved.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    // The slave end cannot be opened until it is unlocked, so this must come before the bus
    // starts.
    ASSERT_EQ(unlockpt(master), 0);
    TestPort port = TestPort::adopt(master);
    std::array<char, 128> name{};
    // Writes the name into the caller's buffer, which has to outlive its use in the options and
    // the check below.
    ASSERT_EQ(ptsname_r(master, name.data(), name.size()), 0);

    SimBusOptions busOptions;
    busOptions.endpoint = {EndpointSpec::Kind::Device, name.data()};
    busOptions.transmitters = {at(9)};
    SimBus bus(busOptions);
    bus.start();
    EXPECT_EQ(bus.device(), name.data());
    port.write(kAddressOf9);
    EXPECT_EQ(port.read(kAddressReply9.size()), kAddressReply9);
}

}  // namespace
}  // namespace orvell::sim
