// The simulated bus served over TCP, as a serial-to-Ethernet gateway in
// transparent mode serves its RS-485 line: RTU frames, CRC included.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_bus.h"
#include "tests/sim/frames.h"
#include "tests/sim/line_test_support.h"

namespace orvell::sim {
namespace {

using test::eventually;
using test::TestPort;
using test::tryConnect;
using test::withCrc;

const Bytes kRead5 = withCrc({5, 0x03, 0, 3, 0, 1});
const Bytes kReply5 = withCrc({5, 0x03, 2, 0, 5});

TestPort connectTo(const std::string& device) {
    EXPECT_EQ(device.rfind("tcp://127.0.0.1:", 0), 0U) << device;
    TestPort port = tryConnect(device);
    EXPECT_TRUE(port.isOpen()) << std::strerror(errno);
    return port;
}

Transmitter at(std::uint8_t address, std::uint16_t baudCode = kFactoryBaudCode,
               std::uint16_t parityCode = kParityNone) {
    Transmitter transmitter;
    transmitter.address = address;
    transmitter.baudCode = baudCode;
    transmitter.parityCode = parityCode;
    return transmitter;
}

SimBusOptions listeningAt(const std::string& hostPort,
                          std::vector<Transmitter> transmitters = {at(5)}) {
    SimBusOptions options;
    options.endpoint = {EndpointSpec::Kind::Listen, hostPort};
    options.transmitters = std::move(transmitters);
    return options;
}

// Whether the master's request to 5 is answered.
bool served(TestPort& master) {
    master.write(kRead5);
    return master.read(kReply5.size()) == kReply5;
}

TEST(ListeningBus, AnswersOneMasterAtATimeAndTheNextOnceItHasGone) {
    SimBus bus(listeningAt("127.0.0.1:0"));
    bus.start();
    const std::string device = bus.device();
    {
        TestPort first = connectTo(device);
        first.write(kRead5);
        EXPECT_EQ(first.read(kReply5.size()), kReply5);

        // A second master while the first is served is let in and closed at once.
        TestPort second = connectTo(device);
        EXPECT_TRUE(second.hungUp());
        first.write(kRead5);
        EXPECT_EQ(first.read(kReply5.size()), kReply5);
    }
    // The first has gone; one that comes now is served.
    TestPort next = connectTo(device);
    next.write(kRead5);
    EXPECT_EQ(next.read(kReply5.size()), kReply5);
    EXPECT_TRUE(bus.serving());
    EXPECT_GE(bus.requestsSeen(5), 3U);
}

// Pulled out and plugged back, as a gateway restarts: the master's connection
// ends, and the bus listens again at the same address.
TEST(ListeningBus, RestartsAtTheSameAddress) {
    SimBus bus(listeningAt("127.0.0.1:0"));
    bus.start();
    const std::string device = bus.device();
    TestPort master = connectTo(device);
    master.write(kRead5);
    ASSERT_EQ(master.read(kReply5.size()), kReply5);

    bus.pullAdapter();
    EXPECT_TRUE(master.hungUp());
    EXPECT_EQ(bus.device(), "");
    bus.plugAdapter();
    EXPECT_EQ(bus.device(), device);
    TestPort again = connectTo(device);
    again.write(kRead5);
    EXPECT_EQ(again.read(kReply5.size()), kReply5);
}

// What the second master finds while the gateway serves the first.
enum class Second { HungUp, Refused, Served };

struct BusyCase {
    const char* name;
    BusyPolicy busy;
    Second second;
};

class GatewayWhenBusy : public testing::TestWithParam<BusyCase> {};

TEST_P(GatewayWhenBusy, TreatsASecondMasterAsItsPolicySays) {
    auto options = listeningAt("127.0.0.1:0");
    options.busy = GetParam().busy;
    SimBus bus(options);
    bus.start();
    const std::string device = bus.device();
    {
        TestPort first = connectTo(device);
        // Answered once the gateway has taken the first master.
        ASSERT_TRUE(served(first));
        TestPort second = tryConnect(device);
        const int connectError = errno;
        switch (GetParam().second) {
            case Second::HungUp:
                ASSERT_TRUE(second.isOpen());
                EXPECT_TRUE(second.hungUp());
                EXPECT_TRUE(served(first));
                break;
            case Second::Refused:
                EXPECT_FALSE(second.isOpen());
                EXPECT_EQ(connectError, ECONNREFUSED) << std::strerror(connectError);
                EXPECT_TRUE(served(first));
                break;
            case Second::Served:
                ASSERT_TRUE(second.isOpen());
                EXPECT_TRUE(served(second));
                EXPECT_TRUE(first.hungUp());
                break;
        }
    }
    // The master served last has gone; one that comes now is served (once a refusing gateway
    // listens again).
    EXPECT_TRUE(eventually([&] {
        TestPort next = tryConnect(device);
        return next.isOpen() && served(next);
    }));
    EXPECT_TRUE(bus.serving()) << bus.failure();
}

INSTANTIATE_TEST_SUITE_P(Table, GatewayWhenBusy,
                         testing::Values(BusyCase{"Close", BusyPolicy::Close, Second::HungUp},
                                         BusyCase{"Refuse", BusyPolicy::Refuse, Second::Refused},
                                         BusyCase{"Replace", BusyPolicy::Replace, Second::Served}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Behind the gateway, 3 and 4 run at the factory settings and 9 at 19200 baud with even
// parity: only those set as the gateway's line hear it. Requests to the unheard go first, so
// that a reply to one of them would come before the replies expected.
struct GatewayLineCase {
    const char* name;
    std::optional<LineSettings> gatewayLine;
    std::vector<std::uint8_t> unheard;
    std::vector<std::uint8_t> heard;
};

class GatewayLine : public testing::TestWithParam<GatewayLineCase> {};

TEST_P(GatewayLine, OnlyTransmittersSetAsItsLineHearIt) {
    auto options = listeningAt("127.0.0.1:0", {at(3), at(4), at(9, 4, kParityEven)});
    options.gatewayLine = GetParam().gatewayLine;
    SimBus bus(options);
    bus.start();
    TestPort master = connectTo(bus.device());
    const auto readAddress = [](std::uint8_t address) {
        return withCrc({address, 0x03, 0, 3, 0, 1});
    };
    for (const std::uint8_t address : GetParam().unheard) {
        master.write(readAddress(address));
    }
    for (const std::uint8_t address : GetParam().heard) {
        master.write(readAddress(address));
        const Bytes reply = withCrc({address, 0x03, 2, 0, address});
        EXPECT_EQ(master.read(reply.size()), reply) << int{address};
    }
    for (const std::uint8_t address : GetParam().unheard) {
        EXPECT_TRUE(eventually([&] { return bus.requestsSeen(address) == 1; }))
            << "the request to " << int{address} << " reached the line";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GatewayLine,
    testing::Values(GatewayLineCase{"TheFirstTransmittersByDefault", std::nullopt, {9}, {3, 4}},
                    GatewayLineCase{"FastAndEven", LineSettings{19200, kParityEven}, {3, 4}, {9}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The tool cannot follow an instrument to new line settings through a gateway: the instrument
// answers the write at its old settings and is lost from then on.
TEST(ListeningBus, AnInstrumentMovedToOtherLineSettingsIsLost) {
    SimBus bus(listeningAt("127.0.0.1:0", {at(3), at(4)}));
    bus.start();
    TestPort master = connectTo(bus.device());
    const Bytes toFastEven = withCrc({3, 0x10, 0, 2, 0, 3, 6, 0, 2, 0, 3, 0, 4});
    master.write(toFastEven);
    EXPECT_EQ(master.read(8), withCrc({3, 0x10, 0, 2, 0, 3}));
    // In one write: a second small one would wait for the first's acknowledgement.
    Bytes reads = withCrc({3, 0x03, 0, 3, 0, 1});
    const Bytes read4 = withCrc({4, 0x03, 0, 3, 0, 1});
    reads.insert(reads.end(), read4.begin(), read4.end());
    master.write(reads);
    const Bytes reply4 = withCrc({4, 0x03, 2, 0, 4});
    EXPECT_EQ(master.read(reply4.size()), reply4) << "3 would have answered first";
    EXPECT_EQ(bus.transmitter(3)->baudCode, 4);
}

TEST(ListeningBus, RefusesAnAddressItCannotListenAt) {
    SimBus bus(listeningAt("127.0.0.1"));
    EXPECT_THROW(bus.start(), std::runtime_error);
}

}  // namespace
}  // namespace orvell::sim
