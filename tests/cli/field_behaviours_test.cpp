// The commands against the ways of real devices that the simulated bus plays: slow turnarounds
// with jitter, echoes of an address change from the old address, devices that do not know the
// AA query and cut frames by silence, exceptions, bad CRCs, collisions, lines that go away.
// Each case fails without the behaviour it names. Waits are short (--timeout-ms) wherever the
// wait is not what is tested; where it is, a wait ends as soon as its reply is in.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "cli/platform/console.h"
#include "cli/exit_status.h"
#include "cli/run.h"
#include "modbus/frames.h"
#include "serial/cn_comm.h"
#include "tests/cli/cli_on_bus.h"
#include "tests/serial/wait_until.h"

namespace orvell::cli::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

Transmitter slow(std::uint8_t address, std::chrono::milliseconds least,
                 std::chrono::milliseconds most) {
    Transmitter transmitter = transmitterAt(address);
    transmitter.latency = {least, most};
    return transmitter;
}

// A transmitter 60 ms late is heard by every command's default wait.
TEST(CliSlowInstrument, IsReadWithTheDefaultWait) {
    CliOnBus bus({transmitterAt(5), slow(9, 60ms, 60ms)});
    const CliRun run = bus.run({"read", "COM1", "9", "--no-temperature"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_NE(run.out.find("address 9: value 10"), std::string::npos) << run.out;
}

// The fast scan's short wait misses their first replies; heard during later probes, they are
// credited to their senders, confirmed at the full wait, and named as slow.
TEST(CliSlowInstrument, IsFoundByAFastScanFromItsLateReply) {
    CliOnBus bus({transmitterAt(5), slow(9, 40ms, 80ms), slow(12, 150ms, 150ms)});
    const CliRun run = bus.run({"scan", "COM1", "--fast", "--from", "1", "--to", "14"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(foundAddresses(run.out), (std::set<int>{5, 9, 12})) << run.out;
    EXPECT_NE(run.out.find("address 9 answered slowly: after "), std::string::npos) << run.out;
    // 150 ms to turn round, 9.4 ms for the reply's bytes, and the time the scan takes to read
    // them on a busy machine: less than the 300 ms of a probe's full wait, which is as long as
    // the scan listens for late replies after its last probe.
    const std::regex slowly(R"(address 12 answered slowly: after (1[5-9]|2\d)\d\.\d ms)");
    EXPECT_TRUE(std::regex_search(run.out, slowly)) << run.out;
    EXPECT_EQ(run.out.find("address 5 answered slowly"), std::string::npos) << run.out;
}

// NEW is checked at the full wait, twice: a slow instrument there is not given a twin.
TEST(CliSlowInstrument, AtTheNewAddressStopsAnAddressChange) {
    CliOnBus bus({transmitterAt(5), slow(9, 60ms, 60ms)});
    const CliRun run = bus.run({"set-address", "COM1", "5", "9"});
    EXPECT_EQ(run.status, kForbidden);
    EXPECT_EQ(run.err, "orvell-cli: address 9 already answers: give another new address\n");
    EXPECT_EQ(bus.writesHeard(), 0U);
}

// Most devices echo the write from the old address and move afterwards.
TEST(CliAddressChange, EchoedFromTheOldAddressIsASuccess) {
    Transmitter standard = transmitterAt(5);
    standard.addressEcho = sim::AddressEcho::FromOldAddress;
    CliOnBus bus({standard});
    const CliRun run = bus.run({"set-address", "COM1", "5", "6", "--timeout-ms", "250"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(run.out, "address 5 is now 6 (echoed from address 5, read back)\n");
    EXPECT_TRUE(bus.bus().transmitter(6));
}

// A device that echoes but stores nothing is caught by the read-back.
TEST(CliAddressChange, NotTakenIsCaughtOnReadingBack) {
    Transmitter stuck = transmitterAt(5);
    stuck.faults.stuck = true;
    CliOnBus bus({stuck});
    const CliRun run = bus.run({"set-address", "COM1", "5", "6", "--timeout-ms", "250"});
    EXPECT_EQ(run.status, kNoAnswer);
    EXPECT_EQ(run.err,
              "orvell-cli: address 6 does not confirm the change on reading back: no reply "
              "within 250 ms\n");
}

// A device that takes the AA query for a frame to address 0xAA and cuts frames by silence
// would swallow a request sent right after it: the query goes last, so the registers are in.
TEST(CliTemperature, ADeviceThatDoesNotKnowTheQueryCostsOneWait) {
    Transmitter foreign = transmitterAt(5);
    foreign.knowsTemperatureQuery = false;
    foreign.cutting = sim::FrameCutting::BySilenceAlone;
    CliOnBus bus({foreign});
    const CliRun run = bus.run({"read", "COM1", "5", "--timeout-ms", "250"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_NE(run.out.find("temperature -, parity none, baud 9600"), std::string::npos) << run.out;
    EXPECT_EQ(run.err,
              "warning: address 5, temperature: no reply within 250 ms (an instrument that does "
              "not know the temperature query stays silent)\n");
    const CliRun without = bus.run({"read", "COM1", "5", "--timeout-ms", "250", "--no-temperature"});
    EXPECT_EQ(without.status, kDone);
    EXPECT_EQ(without.err, "");
}

// AA 08 0B ... AA is the temperature whatever address was asked, 0xAA (170) too.
TEST(CliTemperature, IsReadFromAddress170) {
    Transmitter at170 = transmitterAt(170);
    at170.temperature = 31.25F;
    CliOnBus bus({at170});
    const CliRun run = bus.run({"read", "COM1", "170", "--timeout-ms", "200"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_NE(run.out.find("temperature 31.250"), std::string::npos) << run.out;
}

// The causes of a failed read, where the devices differ only in their behaviour.
struct CauseCase {
    const char* name;
    std::vector<Transmitter> transmitters;
    std::string said;  // on standard error
};

class CliFailureCause : public testing::TestWithParam<CauseCase> {};

TEST_P(CliFailureCause, IsNamedByRead) {
    CliOnBus bus(GetParam().transmitters);
    const CliRun run = bus.run({"read", "COM1", "3", "--timeout-ms", "250"});
    EXPECT_EQ(run.status, kNoAnswer);
    EXPECT_NE(run.err.find(GetParam().said), std::string::npos) << run.err;
}

Transmitter faulty(sim::Faults faults) {
    Transmitter transmitter = transmitterAt(3);
    transmitter.faults = faults;
    return transmitter;
}

Transmitter twin() {
    Transmitter transmitter = transmitterAt(3);
    transmitter.basePressure = 50.0F;
    return transmitter;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliFailureCause,
    testing::Values(
        CauseCase{"Silent",
                  {faulty({.silent = true})},
                  "orvell-cli: address 3 at 9600 8N1: no reply within 250 ms\n"},
        CauseCase{"Exception",
                  {faulty({.exceptionCode = 2})},
                  "orvell-cli: address 3 at 9600 8N1: refused: exception 2 (illegal data "
                  "address)\n"},
        CauseCase{"BadCrc",
                  {faulty({.badCrc = true})},
                  "orvell-cli: address 3 at 9600 8N1: a reply with a bad CRC (noise on the line, "
                  "or two instruments at one address answering at once)\n"},
        // The twins' register replies are alike and arrive intact; their values collide.
        CauseCase{"Collision",
                  {transmitterAt(3), twin()},
                  "warning: address 3, value: a reply with a bad CRC (noise on the line, or two "
                  "instruments at one address answering at once)\n"},
        CauseCase{"ShortReply",
                  {faulty({.shortByteCount = 2})},
                  "orvell-cli: address 3 at 9600 8N1: a reply that does not fit the request (7 "
                  "bytes)\n"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A collision is warned of by watch too, once however many rounds it lasts; 3 never
// answered, so the watch is no answer although 4 did.
TEST(CliFailureCause, ACollisionIsWarnedOfOnceByWatch) {
    CliOnBus bus({transmitterAt(3), twin(), transmitterAt(4)});
    const CliRun run = bus.run(
        {"watch", "COM1", "3", "4", "--count", "3", "--period-ms", "1", "--timeout-ms", "250"});
    EXPECT_EQ(run.status, kNoAnswer) << run.err;
    EXPECT_EQ(count(run.err, "warning: address 3: a reply with a bad CRC"), 1U) << run.err;
    EXPECT_NE(run.err.find("3 of 6 readings missing"), std::string::npos) << run.err;
}

// A line that goes away during a watch: said, reopened every period until it is back, said
// again; the CSV has every row, and the end counts what is missing.
struct LostLineCase {
    const char* name;
    sim::EndpointSpec::Kind kind;
};

class CliWatchLine : public testing::TestWithParam<LostLineCase> {};

TEST_P(CliWatchLine, SurvivesTheLineGoingAndComingBack) {
    const TestPortFolder folder;
    sim::SimBusOptions options;
    options.endpoint = {GetParam().kind, GetParam().kind == sim::EndpointSpec::Kind::Link
                                             ? (folder.ports() / "COM1").string()
                                             : "127.0.0.1:0"};
    options.transmitters = {transmitterAt(3)};
    sim::SimBus bus(options);
    bus.start();
    // While the adapter is out the port folder holds no COM entry, and COM1 would fall back
    // to the automatic numbering and find another port where the machine has a serial device
    // of its own: the watch opens again the port COM1 stood for when it began.
    if (GetParam().kind == sim::EndpointSpec::Kind::Listen) {
        folder.write(1, bus.device());
    }
    const std::string port = "COM1";
    const fs::path csv = folder.root() / "watch.csv";
    // Asked while the watch rests between rounds: the line goes after the first round and
    // comes back after the third.
    bool pulled = false;
    bool plugged = false;
    const auto pullAndPlug = [&] {
        std::ifstream rows(csv);
        const std::size_t written = lines(std::string(std::istreambuf_iterator<char>(rows),
                                                      std::istreambuf_iterator<char>()))
                                        .size();
        if (!pulled && written == 2) {
            pulled = true;
            bus.pullAdapter();
        } else if (!plugged && written == 4) {
            plugged = true;
            bus.plugAdapter();
        }
        return false;
    };
    std::ostringstream out;
    std::ostringstream err;
    Console console{out, err, false, pullAndPlug};
    const int status = cli::run({"watch", port, "3", "--count", "6", "--period-ms", "150", "--csv",
                                 csv.string(), "--timeout-ms", "250"},
                                console);
    bus.stop();
    EXPECT_EQ(status, kDone) << err.str();
    EXPECT_EQ(count(err.str(), "the line is lost"), 1U) << err.str();
    EXPECT_EQ(count(err.str(), "COM1: the line is back"), 1U) << err.str();
    std::ifstream in(csv);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto rows = lines(text);
    ASSERT_EQ(rows.size(), 7U) << text;
    EXPECT_FALSE(rows[1].ends_with(",")) << "read before the line went";
    EXPECT_TRUE(rows[2].ends_with(",")) << text;
    EXPECT_FALSE(rows.back().ends_with(",")) << "read after it came back: " << text << err.str();
    const std::regex missing(R"(orvell-cli: (\d) of 6 readings missing)");
    std::smatch match;
    const std::string said = err.str();
    ASSERT_TRUE(std::regex_search(said, match, missing)) << said;
    EXPECT_GE(std::stoi(match[1]), 2) << said << text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliWatchLine,
    testing::Values(LostLineCase{"AdapterPulled", sim::EndpointSpec::Kind::Link},
                    LostLineCase{"GatewayRestarted", sim::EndpointSpec::Kind::Listen}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(CliWatchOutput, AFullDiskIsAnError) {
    CliOnBus bus({transmitterAt(3)});
    const CliRun run = bus.run(
        {"watch", "COM1", "3", "--count", "2", "--csv", "/dev/full", "--timeout-ms", "250"});
    EXPECT_EQ(run.status, kBadUsage);
    EXPECT_EQ(run.err, "orvell-cli: /dev/full cannot be written: No space left on device\n");
}

// The gateway's faults, and the port folder entry's own, are named as such.
struct OpenCase {
    const char* name;
    std::string port;  // "ENTRY:text" writes COM2 as a gateway entry holding `text`
    std::string error;
};

class CliGatewayOpen : public testing::TestWithParam<OpenCase> {};

TEST_P(CliGatewayOpen, NamesTheCause) {
    CliOnBus bus({transmitterAt(3)});
    std::string port = GetParam().port;
    if (port.starts_with("ENTRY:")) {
        bus.folder().write(2, port.substr(6));
        port = "COM2";
    }
    const CliRun run = bus.run({"read", port, "3"});
    EXPECT_EQ(run.status, kBadUsage);
    EXPECT_EQ(lines(run.err).size(), 1U) << run.err;
    EXPECT_NE(run.err.find(GetParam().error), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliGatewayOpen,
    testing::Values(
        OpenCase{"BadEntry", "ENTRY:ftp://somewhere",
                 "COM2: its port folder entry: 'ftp://somewhere' is not tcp://HOST:PORT"},
        OpenCase{"UnknownHost", "tcp://nohost.invalid:502",
                 "tcp://nohost.invalid:502: host 'nohost.invalid'"},
        OpenCase{"UnknownHostInTheEntry", "ENTRY:tcp://nohost.invalid:502",
                 "COM2: its port folder entry: host 'nohost.invalid'"},
        // The port of the discard service on the loopback interface: nothing listens there.
        OpenCase{"Refused", "tcp://127.0.0.1:9", "the gateway refuses the connection"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A gateway serves one client: a second is hung up on or refused, by the gateway's way, and
// either is named as the port's fault.
struct BusyCase {
    const char* name;
    sim::BusyPolicy busy;
    std::string error;
};

class CliBusyGateway : public testing::TestWithParam<BusyCase> {};

TEST_P(CliBusyGateway, NamesWhatTheGatewayDid) {
    sim::SimBusOptions options;
    options.endpoint = {sim::EndpointSpec::Kind::Listen, "127.0.0.1:0"};
    options.transmitters = {transmitterAt(3)};
    options.busy = GetParam().busy;
    sim::SimBus bus(options);
    bus.start();
    const TestPortFolder folder;
    CnComm first;
    first.SetPortName(bus.device());
    ASSERT_TRUE(first.Open());
    // The gateway takes its client on a thread of its own, and refuses others only from then
    // on: a second client that came before would wait in the listener's queue and be reset
    // when the listener closes. A request heard from the first tells that it was taken.
    const Frame request = primaryValueRequest(3);
    first.Write(request.data(), request.size());
    ASSERT_TRUE(waitUntil([&] { return bus.requestsSeen(3) > 0; }));
    std::ostringstream out;
    std::ostringstream err;
    Console console{out, err};
    const int status = cli::run({"read", bus.device(), "3", "--timeout-ms", "200"}, console);
    first.Close();
    bus.stop();
    EXPECT_EQ(status, kBadUsage);
    EXPECT_EQ(lines(err.str()).size(), 1U) << err.str();
    EXPECT_NE(err.str().find(GetParam().error), std::string::npos) << err.str();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliBusyGateway,
    testing::Values(BusyCase{"HangsUp", sim::BusyPolicy::Close,
                             ": the line is lost (adapter pulled out, or the gateway closed the "
                             "connection: restarted, or serving another client, where it serves "
                             "one at a time)"},
                    BusyCase{"Refuses", sim::BusyPolicy::Refuse,
                             ": the gateway refuses the connection (nothing listens at that "
                             "port, or it serves another client)"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A USB adapter hands bytes over in bursts up to its latency timer apart: a reply cut by a
// burst is waited for to its end, and a late one cut so is still credited to its sender.
TEST(CliAdapterBursts, CutNoReplyShort) {
    const TestPortFolder folder;
    sim::SimBusOptions options;
    options.endpoint = {sim::EndpointSpec::Kind::Link, (folder.ports() / "COM1").string()};
    options.transmitters = {transmitterAt(3), slow(5, 40ms, 80ms)};
    options.pace = true;
    options.bursts = 16ms;
    sim::SimBus bus(options);
    bus.start();
    const CliRun scan = runCli({"scan", "COM1", "--fast", "--from", "1", "--to", "8"});
    const CliRun read = runCli({"read", "COM1", "3", "--timeout-ms", "200"});
    bus.stop();
    EXPECT_EQ(foundAddresses(scan.out), (std::set<int>{3, 5})) << scan.out << scan.err;
    EXPECT_EQ(scan.err, "");
    EXPECT_EQ(read.status, kDone) << read.err;
    EXPECT_EQ(read.err, "");
}

// A line that never falls silent (a device chattering the start of a frame over and
// over) ends each wait at its deadline and the longest frame's wire time: the read of an
// absent address gives up within a second or so, while the chatter goes on for four.
TEST(CliChatteringLine, EndsAWaitAtItsDeadline) {
    CliOnBus bus({transmitterAt(5)});
    std::atomic<bool> chattering{true};
    std::thread chatter([&] {
        const auto until = std::chrono::steady_clock::now() + 4s;
        while (chattering && std::chrono::steady_clock::now() < until) {
            bus.bus().inject({0x07, 0x03, 0x04, 0, 0, 0});
            std::this_thread::sleep_for(2ms);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const CliRun run = bus.run({"read", "COM1", "7", "--timeout-ms", "100", "--no-temperature"});
    const auto took = std::chrono::steady_clock::now() - start;
    chattering = false;
    chatter.join();
    EXPECT_EQ(run.status, kNoAnswer) << run.err;
    EXPECT_LT(took, 2500ms) << run.err;
}

// Through a gateway the line is the gateway's: the change is echoed, and the output says what
// to do before the instrument can be reached again.
TEST(CliLineSettings, SetLineThroughAGatewaySaysToChangeTheGatewaysLine) {
    sim::SimBusOptions options;
    options.endpoint = {sim::EndpointSpec::Kind::Listen, "127.0.0.1:0"};
    options.transmitters = {transmitterAt(3)};
    sim::SimBus bus(options);
    bus.start();
    const TestPortFolder folder;
    const CliRun run = [&] {
        std::ostringstream out;
        std::ostringstream err;
        Console console{out, err};
        const int status = cli::run({"set-line", bus.device(), "3", "--baud", "19200", "--parity",
                                     "even", "--timeout-ms", "200"},
                                    console);
        return CliRun{status, out.str(), err.str()};
    }();
    bus.stop();
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_NE(run.out.find("address 3 took 19200 8E1 (echoed, not read back): the gateway holds "
                           "its own line"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("set the gateway's serial port to 19200 8E1"), std::string::npos);
}

// Whatever the port held before, a parity it cannot keep is said the same way.
TEST(CliLineSettings, AParityThePortDoesNotKeepIsSaidWhateverItHeldBefore) {
    CliOnBus bus({transmitterAt(3, 19200, 2)});
    const std::vector<std::string> read19200Even{
        "read", "COM1",         "3",   "--baud",          "19200", "--parity",
        "even", "--timeout-ms", "200", "--no-temperature"};
    const CliRun after9600 = bus.run(read19200Even);
    const CliRun after19200 = bus.run(read19200Even);
    EXPECT_EQ(after9600.status, after19200.status);
    EXPECT_EQ(after9600.err, after19200.err);
    EXPECT_EQ(after9600.out.substr(0, 20), after19200.out.substr(0, 20));
}

}  // namespace
}  // namespace orvell::cli::test
