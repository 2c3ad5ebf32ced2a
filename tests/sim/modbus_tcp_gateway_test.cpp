// The simulated bus served as a Modbus TCP gateway serves its RS-485 line: MBAP requests in,
// RTU frames on the line, the replies back with their transaction identifiers; and a master
// this project did not write (pymodbus's TCP client) reading and writing through it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/mbap_stream.h"
#include "sim/sim_bus.h"
#include "tests/sim/frames.h"
#include "tests/sim/line_test_support.h"
#include "tests/support/child_process.h"

namespace orvell::sim {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::TestPort;
using test::tryConnect;
using test::withCrc;

const Bytes kReadPdu = {0x03, 0, 3, 0, 1};

// The Modbus TCP frame of this PDU.
Bytes mbap(std::uint16_t transaction, std::uint8_t unit, const Bytes& pdu) {
    Bytes rtu{unit};
    rtu.insert(rtu.end(), pdu.begin(), pdu.end());
    appendCrc(rtu);
    return mbapReply(transaction, rtu);
}

std::string portOf(const std::string& device) {
    return device.substr(device.rfind(':') + 1);
}

TestPort connectTo(const std::string& device) {
    EXPECT_EQ(device.rfind("mbtcp://127.0.0.1:", 0), 0U) << device;
    TestPort port = tryConnect(device);
    EXPECT_TRUE(port.isOpen()) << std::strerror(errno);
    return port;
}

Transmitter at(std::uint8_t address) {
    Transmitter transmitter;
    transmitter.address = address;
    return transmitter;
}

Transmitter identified(std::uint8_t address) {
    Transmitter transmitter = at(address);
    transmitter.identification = Identification{"Acme", "PT-1", "2.3"};
    transmitter.serverId = Bytes{0x2A, 0xFF};
    return transmitter;
}

SimBusOptions gatewayOptions(GatewayBehaviour behaviour = {}, BusyPolicy busy = BusyPolicy::Close) {
    SimBusOptions options;
    options.endpoint = {EndpointSpec::Kind::ListenModbusTcp, "127.0.0.1:0"};
    options.transmitters = {at(5), identified(9)};
    options.busy = busy;
    options.gatewayBehaviour = behaviour;
    return options;
}

// Sends a request and reads the reply of the length expected.
Bytes exchange(TestPort& client, const Bytes& request, std::size_t replyLength) {
    client.write(request);
    return client.read(replyLength);
}

struct Exchange {
    const char* name;
    Bytes request;
    Bytes reply;
};

class GatewayExchange : public testing::TestWithParam<Exchange> {};

// Each request goes out on the line as an RTU frame and its reply comes back with the
// request's transaction identifier.
TEST_P(GatewayExchange, AnswersWithTheTransactionId) {
    SimBus bus(gatewayOptions());
    bus.start();
    TestPort client = connectTo(bus.device());
    EXPECT_EQ(exchange(client, GetParam().request, GetParam().reply.size()), GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GatewayExchange,
    testing::Values(
        Exchange{"ReadsTheAddressRegister", mbap(0x0001, 5, kReadPdu),
                 mbap(0x0001, 5, {0x03, 2, 0, 5})},
        Exchange{"HighTransactionId", mbap(0xFFFE, 9, kReadPdu), mbap(0xFFFE, 9, {0x03, 2, 0, 9})},
        Exchange{"WritesAndEchoes", mbap(0x1234, 5, {0x10, 0, 2, 0, 1, 2, 0, 0}),
                 mbap(0x1234, 5, {0x10, 0, 2, 0, 1})},
        Exchange{"AnExceptionOfTheTransmitter", mbap(7, 5, {0x03, 0, 5, 0, 1}),
                 mbap(7, 5, {0x83, 0x02})},
        Exchange{"IdentificationWhereAsked", mbap(8, 9, {0x2B, 0x0E, 1, 0}),
                 mbap(8, 9, {0x2B, 0x0E, 1, 0x81, 0,   0,   3,   0, 4, 'A', 'c', 'm',
                             'e',  1,    4, 'P',  'T', '-', '1', 2, 3, '2', '.', '3'})},
        Exchange{"IdentificationRefusedByDefault", mbap(9, 5, {0x2B, 0x0E, 1, 0}),
                 mbap(9, 5, {0xAB, 0x01})},
        Exchange{"ServerIdWhereAsked", mbap(10, 9, {0x11}), mbap(10, 9, {0x11, 2, 0x2A, 0xFF})},
        Exchange{"ServerIdRefusedByDefault", mbap(11, 5, {0x11}), mbap(11, 5, {0x91, 0x01})}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

TEST(ModbusTcpGateway, PutsTheRtuFrameOnItsLine) {
    SimBus bus(gatewayOptions());
    bus.start();
    TestPort client = connectTo(bus.device());
    ASSERT_EQ(exchange(client, mbap(3, 5, kReadPdu), 11), mbap(3, 5, {0x03, 2, 0, 5}));
    const auto frames = bus.frames();
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0].direction, Direction::Received);
    EXPECT_EQ(frames[0].bytes, withCrc({5, 0x03, 0, 3, 0, 1}));
    EXPECT_EQ(frames[1].bytes, withCrc({5, 0x03, 2, 0, 5}));
}

// Nobody at 7: the gateway answers 0x0B itself once its time-out has passed, not before.
TEST(ModbusTcpGateway, AnswersAnAbsentUnitWithExceptionElevenAfterItsTimeOut) {
    SimBus bus(gatewayOptions({.responseTimeout = 300ms}));
    bus.start();
    TestPort client = connectTo(bus.device());
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(client, mbap(42, 7, kReadPdu), 9), mbap(42, 7, {0x83, 0x0B}));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);
    EXPECT_EQ(bus.gatewayTally().timedOut, 1U);
    EXPECT_EQ(exchange(client, mbap(43, 5, kReadPdu), 11), mbap(43, 5, {0x03, 2, 0, 5}));
}

TEST(ModbusTcpGateway, AnswersExceptionTenWhileItsLineIsAway) {
    SimBus bus(gatewayOptions());
    bus.start();
    TestPort client = connectTo(bus.device());
    bus.setLineAvailable(false);
    EXPECT_EQ(exchange(client, mbap(1, 5, kReadPdu), 9), mbap(1, 5, {0x83, 0x0A}));
    EXPECT_EQ(bus.requestsSeen(5), 0U) << "nothing went on the line";
    bus.setLineAvailable(true);
    EXPECT_EQ(exchange(client, mbap(2, 5, kReadPdu), 11), mbap(2, 5, {0x03, 2, 0, 5}));
}

TEST(ModbusTcpGateway, TakesAFrameCutAcrossWrites) {
    SimBus bus(gatewayOptions());
    bus.start();
    TestPort client = connectTo(bus.device());
    for (const std::uint8_t byte : mbap(2, 5, kReadPdu)) {
        client.write({byte});
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(client.read(11), mbap(2, 5, {0x03, 2, 0, 5}));
}

// A header no Modbus frame has leaves the stream unreadable: the gateway closes the
// connection, unanswered, and serves the next.
TEST(ModbusTcpGateway, ClosesAConnectionWithAForeignProtocolOrALengthOutOfRange) {
    Bytes foreign = mbap(1, 5, kReadPdu);
    foreign[3] = 1;
    for (const Bytes& bad : {foreign, Bytes{0, 1, 0, 0, 0x01, 0x00, 5, 0x03}}) {
        SimBus bus(gatewayOptions());
        bus.start();
        {
            TestPort client = connectTo(bus.device());
            client.write(bad);
            EXPECT_TRUE(client.hungUp());
        }
        EXPECT_EQ(bus.requestsSeen(5), 0U);
        TestPort next = connectTo(bus.device());
        EXPECT_EQ(exchange(next, mbap(2, 5, kReadPdu), 11), mbap(2, 5, {0x03, 2, 0, 5}));
    }
}

// Whether a client is served: its request answered.
bool served(TestPort& client, std::uint16_t transaction) {
    return exchange(client, mbap(transaction, 5, kReadPdu), 11) ==
           mbap(transaction, 5, {0x03, 2, 0, 5});
}

TEST(ModbusTcpGateway, ServesOneClientAndClosesASecond) {
    SimBus bus(gatewayOptions());
    bus.start();
    TestPort first = connectTo(bus.device());
    ASSERT_TRUE(served(first, 1));
    TestPort second = connectTo(bus.device());
    EXPECT_TRUE(second.hungUp());
    EXPECT_TRUE(served(first, 2));
}

TEST(ModbusTcpGateway, RefusesASecondClientWhileItServesOne) {
    SimBus bus(gatewayOptions({}, BusyPolicy::Refuse));
    bus.start();
    const std::string device = bus.device();
    {
        TestPort first = connectTo(device);
        ASSERT_TRUE(served(first, 1));
        TestPort second = tryConnect(device);
        EXPECT_FALSE(second.isOpen());
        EXPECT_EQ(errno, ECONNREFUSED);
        EXPECT_TRUE(served(first, 2));
    }
    // Once the first has gone the gateway listens again.
    std::optional<TestPort> next;
    ASSERT_TRUE(test::eventually([&] {
        next.emplace(tryConnect(device));
        return next->isOpen();
    }));
    EXPECT_TRUE(served(*next, 3));
}

TEST(ModbusTcpGateway, DropsItsClientForANewOne) {
    SimBus bus(gatewayOptions({}, BusyPolicy::Replace));
    bus.start();
    TestPort first = connectTo(bus.device());
    ASSERT_TRUE(served(first, 1));
    TestPort second = connectTo(bus.device());
    EXPECT_TRUE(served(second, 2));
    EXPECT_TRUE(first.hungUp());
}

// Several clients share the line; each gets its own replies.
TEST(ModbusTcpGateway, ServesSeveralClients) {
    SimBus bus(gatewayOptions({}, BusyPolicy::Several));
    bus.start();
    TestPort first = connectTo(bus.device());
    TestPort second = connectTo(bus.device());
    first.write(mbap(100, 5, kReadPdu));
    second.write(mbap(200, 9, kReadPdu));
    EXPECT_EQ(first.read(11), mbap(100, 5, {0x03, 2, 0, 5}));
    EXPECT_EQ(second.read(11), mbap(200, 9, {0x03, 2, 0, 9}));
    EXPECT_EQ(bus.gatewayTally().overlapping, 0U);
}

// Two requests without waiting: a queueing gateway answers both in turn, one that takes one
// request at a time drops the second; either way the overlap is counted.
TEST(ModbusTcpGateway, QueuesOrDropsARequestThatOverlapsTheOneBefore) {
    for (const bool queues : {true, false}) {
        SimBus bus(gatewayOptions({.responseTimeout = 300ms, .queues = queues}));
        bus.start();
        TestPort client = connectTo(bus.device());
        Bytes both = mbap(1, 5, kReadPdu);
        const Bytes second = mbap(2, 9, kReadPdu);
        both.insert(both.end(), second.begin(), second.end());
        client.write(both);
        EXPECT_EQ(client.read(11), mbap(1, 5, {0x03, 2, 0, 5})) << "queues " << queues;
        if (queues) {
            EXPECT_EQ(client.read(11), mbap(2, 9, {0x03, 2, 0, 9}));
        } else {
            // The next reply the client gets is the one to its next request.
            EXPECT_EQ(exchange(client, mbap(3, 9, kReadPdu), 11), mbap(3, 9, {0x03, 2, 0, 9}));
            EXPECT_EQ(bus.gatewayTally().dropped, 1U);
        }
        EXPECT_EQ(bus.gatewayTally().overlapping, 1U);
    }
}

TEST(ModbusTcpGateway, IsSlowToAnswerAConnectionsFirstRequest) {
    SimBus bus(gatewayOptions({.firstReplyDelay = 400ms}));
    bus.start();
    for (int connection = 0; connection < 2; ++connection) {
        TestPort client = connectTo(bus.device());
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(served(client, 1));
        EXPECT_GE(std::chrono::steady_clock::now() - sent, 400ms) << "connection " << connection;
        EXPECT_TRUE(served(client, 2));
    }
}

// Pulled out and plugged back, as a gateway restarts: its clients' connections end, and it
// listens again at the same address.
TEST(ModbusTcpGateway, RestartsAtTheSameAddress) {
    SimBus bus(gatewayOptions());
    bus.start();
    const std::string device = bus.device();
    TestPort client = connectTo(device);
    ASSERT_TRUE(served(client, 1));
    bus.pullAdapter();
    EXPECT_TRUE(client.hungUp());
    bus.plugAdapter();
    EXPECT_EQ(bus.device(), device);
    TestPort again = connectTo(device);
    EXPECT_TRUE(served(again, 2));
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// pymodbus's TCP client, a master this project did not write, through the gateway: a read, an
// address change and the read at the new address, an absent unit, identification where the
// transmitter knows it and exception 1 where it does not.
TEST(ModbusTcpGateway, ServesPymodbusTcpClient) {
    SimBus bus(gatewayOptions({.responseTimeout = 300ms}));
    bus.start();
    TempDir dir;
    ChildProcess master({"/usr/bin/python3", ORVELL_PYMODBUS_TCP_MASTER, portOf(bus.device())},
                        dir.path() / "out", dir.path() / "err");
    ASSERT_EQ(master.exitStatus(), 0) << fileText(dir.path() / "err");
    EXPECT_EQ(fileText(dir.path() / "out"),
              "read 5: [0, 5, 3]\n"
              "write 5: (3, 1)\n"
              "read 6: [6]\n"
              "read 7: exception 11\n"
              "ident 9: Acme|PT-1|2.3\n"
              "ident 6: exception 1\n"
              "serverid 9: 2aff\n"
              "serverid 6: exception 1\n");
    ASSERT_TRUE(bus.transmitter(6));
    EXPECT_EQ(bus.transmitter(6)->address, 6);
}

}  // namespace
}  // namespace orvell::sim
