// The simulated bus served over TCP, as a serial-to-Ethernet gateway in
// transparent mode serves its RS-485 line: RTU frames, CRC included.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <string>

#include "sim/sim_bus.h"
#include "tests/sim/frames.h"
#include "tests/sim/line_test_support.h"

namespace orvell::sim {
namespace {

using test::eventually;
using test::TestPort;
using test::withCrc;

const Bytes kRead5 = withCrc({5, 0x03, 0, 3, 0, 1});
const Bytes kReply5 = withCrc({5, 0x03, 2, 0, 5});

// A master's connection to the bus at "tcp://127.0.0.1:PORT".
TestPort connectTo(const std::string& device) {
    const std::string prefix = "tcp://127.0.0.1:";
    EXPECT_EQ(device.rfind(prefix, 0), 0U) << device;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(device.substr(prefix.size()))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return TestPort::adopt(fd);
}

SimBusOptions listeningAt(const std::string& hostPort) {
    SimBusOptions options;
    options.endpoint = {EndpointSpec::Kind::Listen, hostPort};
    Transmitter transmitter;
    transmitter.address = 5;
    options.transmitters = {transmitter};
    return options;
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

TEST(ListeningBus, RefusesAnAddressItCannotListenAt) {
    SimBus bus(listeningAt("127.0.0.1"));
    EXPECT_THROW(bus.start(), std::runtime_error);
}

}  // namespace
}  // namespace orvell::sim
