// The checks of who answers at an address, against two transmitters there that answer apart
// (5 and 150 ms after each request), one whose first reply after power-up comes beyond the
// wait, and a gateway that answers for absent devices: each check hears its whole wait, a
// late reply stays late, and a gateway's "nobody answered" is nobody.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/exit_status.h"
#include "cli/platform/console.h"
#include "cli/run.h"
#include "tests/cli/cli_on_bus.h"
#include "tests/serial/test_port_folder.h"

namespace orvell::cli::test {
namespace {

using namespace std::chrono_literals;

Transmitter answering(std::uint8_t address, std::chrono::milliseconds latency, float pressure) {
    Transmitter transmitter = transmitterAt(address);
    transmitter.latency = {latency, latency};
    transmitter.basePressure = pressure;
    return transmitter;
}

// set-address 1 to 20 where two answer apart at one of the two addresses: nothing is written.
struct TwinsCase {
    const char* name;
    std::uint8_t twinsAt;
    int status;
    std::string said;
};

class CliSetAddressTwins : public testing::TestWithParam<TwinsCase> {};

TEST_P(CliSetAddressTwins, WritesNothingAndSaysWhy) {
    const TwinsCase& c = GetParam();
    std::vector<Transmitter> bus{answering(c.twinsAt, 5ms, 150), answering(c.twinsAt, 150ms, 160)};
    if (c.twinsAt != 1) {
        bus.push_back(answering(1, 5ms, 101));
    }
    CliOnBus line(bus);
    const CliRun run = line.run({"set-address", "COM1", "1", "20"});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(line.writesHeard(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliSetAddressTwins,
    testing::Values(TwinsCase{"AtTheOldAddress", 1, kNoAnswer,
                              "two or more instruments answer at address 1 (two replies from "
                              "address 1 to one request): nothing written; disconnect all but "
                              "one"},
                    TwinsCase{"AtTheNewAddress", 20, kForbidden,
                              "two or more instruments answer at address 20 (two replies from "
                              "address 20 to one request): give another new address"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The transmitter at 1 has just been powered up: its first reply, to the check of the old
// address, comes 400 ms late; the write and the read-back follow, and no second instrument
// is made of it.
TEST(CliSetAddressLate, AFirstReplyBeyondTheWaitIsNoSecondInstrument) {
    Transmitter waking = answering(1, 5ms, 101);
    waking.wakeDelay = 400ms;
    CliOnBus line({waking});
    const CliRun failed = line.run({"set-address", "COM1", "1", "20"});
    EXPECT_EQ(failed.status, kNoAnswer) << "its first reply came beyond the wait";
    EXPECT_NE(failed.err.find("address 1 at 9600 8N1: no reply within 300 ms"), std::string::npos)
        << failed.err;
    const CliRun run = line.run({"set-address", "COM1", "1", "20"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(run.out, "address 1 is now 20 (echoed from address 20, read back)\n");
}

// A scan through a gateway that answers exception 0x0B for every address nobody answers at
// finds the transmitters there and no others; a read of an absent one names the gateway's
// answer as no reply.
TEST(CliGatewayAbsence, IsNobodyAnswering) {
    sim::SimBusOptions options;
    options.endpoint = {sim::EndpointSpec::Kind::Listen, "127.0.0.1:0"};
    options.transmitters = {transmitterAt(5), answering(9, 40ms, 109)};
    options.absentException = 0x0B;
    options.pace = true;
    sim::SimBus bus(options);
    bus.start();
    const TestPortFolder folder;
    const CliRun scan = runCli({"scan", bus.device(), "--fast", "--from", "1", "--to", "20"});
    const CliRun read = runCli({"read", bus.device(), "7", "--timeout-ms", "200"});
    bus.stop();
    EXPECT_EQ(scan.status, kDone) << scan.err;
    EXPECT_EQ(foundAddresses(scan.out), (std::set<int>{5, 9})) << scan.out << scan.err;
    EXPECT_EQ(scan.err, "");
    EXPECT_EQ(read.status, kNoAnswer);
    EXPECT_NE(read.err.find("no reply through the gateway: exception 11 (gateway target device "
                            "failed to respond)"),
              std::string::npos)
        << read.err;
}

// Through a gateway that passes reply bytes on as they come, a fast scan hears 9's late reply,
// cut across the next probes, as 9's: no warning of two at one address, and 5, which answered
// at once, is not named as slow.
TEST(CliGatewayLateReplies, AreNoGarbledRepliesToTheNextProbe) {
    sim::SimBusOptions options;
    options.endpoint = {sim::EndpointSpec::Kind::Listen, "127.0.0.1:0"};
    Transmitter jittery = transmitterAt(9);
    jittery.latency = {20ms, 60ms};
    options.transmitters = {transmitterAt(5), jittery};
    options.pace = true;
    sim::SimBus bus(options);
    bus.start();
    const TestPortFolder folder;
    for (int run = 0; run < 3; ++run) {
        const CliRun scan = runCli({"scan", bus.device(), "--fast", "--from", "1", "--to", "20"});
        EXPECT_EQ(scan.status, kDone) << scan.err;
        EXPECT_EQ(foundAddresses(scan.out), (std::set<int>{5, 9})) << scan.out;
        EXPECT_EQ(scan.err, "") << "run " << run;
        EXPECT_EQ(scan.out.find("address 5 answered slowly"), std::string::npos) << scan.out;
    }
    bus.stop();
}

}  // namespace
}  // namespace orvell::cli::test
