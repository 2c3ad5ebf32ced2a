// orvell-cli over Modbus TCP (mbtcp://) against the simulator's gateway and two servers this
// project did not write: libmodbus's TCP server (tests/support/foreign_rtu_device.h), here
// answering a unit it does not serve with exception 0x0B as a gateway does, and pymodbus's,
// which does not answer such a unit at all. Each serves unit 17 on the loopback interface; each
// can answer its first request late, and can be stopped and started again on its port, as a
// gateway restarted.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "cli/exit_status.h"
#include "cli/platform/console.h"
#include "cli/run.h"
#include "sim/sim_bus.h"
#include "tests/cli/cli_on_bus.h"
#include "tests/serial/test_port_folder.h"
#include "tests/support/child_process.h"
#include "tests/support/foreign_rtu_device.h"
#include "tests/support/free_port.h"

namespace orvell::cli::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvell::test::ForeignDeviceOptions;
using orvell::test::ForeignRtuDevice;

const std::string kPatience = "1000";  // --timeout-ms
constexpr std::uint8_t kServed = 17;

// A Modbus TCP server of unit 17; `late`: its first reply goes out this long after the request.
class TcpServer {
  public:
    virtual ~TcpServer() = default;
    virtual void start(std::chrono::milliseconds late) = 0;
    virtual void stop() = 0;
    virtual std::string address() const = 0;
    // Requests that reached the gateway while one before them was unanswered, where it counts
    // them.
    virtual std::optional<std::uint64_t> overlapping() const { return std::nullopt; }
};

// The simulator's gateway, answering an address no transmitter holds with 0x0B at once; its
// line at 9600 8N1, a transmitter's replies paced as on the wire.
class Simulator final : public TcpServer {
  public:
    void start(std::chrono::milliseconds late) override {
        if (bus_) {
            bus_->plugAdapter();
            return;
        }
        sim::SimBusOptions options;
        options.endpoint = {sim::EndpointSpec::Kind::ListenModbusTcp, "127.0.0.1:0"};
        options.transmitters = {transmitterAt(kServed)};
        options.pace = true;
        options.absentException = 0x0B;
        options.gatewayBehaviour.responseTimeout = 300ms;
        options.gatewayBehaviour.firstReplyDelay = late;
        bus_.emplace(options);
        bus_->start();
    }
    void stop() override { bus_->pullAdapter(); }
    std::string address() const override { return bus_->device(); }
    std::optional<std::uint64_t> overlapping() const override {
        return bus_->gatewayTally().overlapping;
    }

  private:
    std::optional<sim::SimBus> bus_;
};

class Libmodbus final : public TcpServer {
  public:
    void start(std::chrono::milliseconds late) override {
        ForeignDeviceOptions options;
        options.address = kServed;
        options.value = 117.25F;
        options.modbusTcp = true;
        options.othersAnsweredWith0x0B = true;
        options.lateFirstReply = late;
        options.port = port_;
        device_.emplace(options);
        const std::string device = device_->device();
        port_ = static_cast<std::uint16_t>(std::stoi(device.substr(device.rfind(':') + 1)));
    }
    void stop() override { device_.reset(); }
    std::string address() const override {
        return "mbtcp://127.0.0.1:" + std::to_string(port_);
    }

  private:
    std::uint16_t port_ = 0;
    std::optional<ForeignRtuDevice> device_;
};

// Whether a server listens on `port` (below the ports connections are given: a connection
// cannot reach itself there).
bool accepts(std::uint16_t port) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    close(probe);
    return connected;
}

class Pymodbus final : public TcpServer {
  public:
    void start(std::chrono::milliseconds late) override {
        if (port_ == 0) {
            port_ = orvell::test::freeLoopbackPort();
        }
        std::vector<std::string> args{"/usr/bin/python3", ORVELL_PYMODBUS_TCP_SERVER,
                                      std::to_string(port_)};
        if (late.count() > 0) {
            args.insert(args.end(),
                        {"--late", std::to_string(kServed) + ":" + std::to_string(late.count())});
        }
        args.insert(args.end(), {std::to_string(kServed), "117.25"});
        server_.emplace(args, folder_.root() / "server.out", folder_.root() / "server.err");
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (!accepts(port_) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
        }
    }
    void stop() override { server_.reset(); }
    std::string address() const override {
        return "mbtcp://127.0.0.1:" + std::to_string(port_);
    }

  private:
    const TestPortFolder folder_;
    std::uint16_t port_ = 0;
    std::optional<ChildProcess> server_;
};

struct Kind {
    const char* name;
    std::unique_ptr<TcpServer> (*make)();
    // A parity code its unit takes into register 2 and still answers at 9600 8N1: a
    // simulated transmitter goes over to the parity written, which the gateway's line does
    // not follow.
    const char* parityCode;
};

class CliModbusTcp : public testing::TestWithParam<Kind> {
  protected:
    void SetUp() override { server_ = GetParam().make(); }
    void TearDown() override {
        if (const auto overlapping = server_->overlapping()) {
            EXPECT_EQ(*overlapping, 0U) << "a request sent while the one before was unanswered";
        }
    }
    void serve(std::chrono::milliseconds late = 0ms) { server_->start(late); }
    CliRun run(std::vector<std::string> args) {
        args.insert(args.begin() + 1, server_->address());
        return runCli(args);
    }

    std::unique_ptr<TcpServer> server_;
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Every address but the served one is absent: a gateway's 0x0B as much as silence.
TEST_P(CliModbusTcp, AScanFindsExactlyTheServedUnit) {
    serve();
    const CliRun run = this->run({"scan", "--fast", "--from", "10", "--to", "24"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(foundAddresses(run.out), (std::set<int>{kServed})) << run.out << run.err;
    EXPECT_EQ(count(run.err, "warning"), 0U) << run.err;
}

// Address 170 is 0xAA, the mark of the AA frames: a gateway's 0x0B from it is absence too.
TEST_P(CliModbusTcp, AScanFindsNobodyWhereNobodyIs) {
    serve();
    const CliRun run = this->run({"scan", "--fast", "--from", "166", "--to", "174"});
    EXPECT_EQ(run.status, kNoAnswer) << run.out << run.err;
    EXPECT_TRUE(foundAddresses(run.out).empty()) << run.out;
    EXPECT_EQ(count(run.err, "warning"), 0U) << run.err;
}

// The temperature query cannot pass: it is not asked, the read says so once, and the rest is
// read as over a line.
TEST_P(CliModbusTcp, ReadsWithoutTheTemperature) {
    serve();
    const CliRun run = this->run({"read", "17", "--timeout-ms", kPatience});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_TRUE(std::regex_match(
        run.out, std::regex(R"(address 17: value 11\d\.\d{3}, temperature -, parity none, baud 9600\n)")))
        << run.out;
    EXPECT_EQ(count(run.err, "temperature"), 1U) << run.err;
    EXPECT_EQ(count(run.err, "Modbus TCP"), 1U) << run.err;
}

TEST_P(CliModbusTcp, WritesAndReadsBack) {
    serve();
    const std::string parity = GetParam().parityCode;
    const CliRun write =
        this->run({"write-regs", "17", "2", parity, "--multiple", "--timeout-ms", kPatience});
    EXPECT_EQ(write.status, kDone) << write.err;
    const CliRun read = this->run({"regs", "17", "2", "3", "--timeout-ms", kPatience});
    EXPECT_EQ(read.status, kDone) << read.err;
    EXPECT_EQ(read.out, "address 17, holding register 2: " + parity +
                            "\naddress 17, holding register 3: 17\n"
                            "address 17, holding register 4: 3\n");
}

TEST_P(CliModbusTcp, NamesTheServersException) {
    serve();
    const CliRun run = this->run({"regs", "17", "100", "--timeout-ms", kPatience});
    EXPECT_EQ(run.status, kNoAnswer);
    EXPECT_NE(run.err.find("refused: exception 2 (illegal data address)"), std::string::npos)
        << run.err;
}

// The reply to the value's read comes after its wait: the registers read next get their own
// reply, never that one (which holds four bytes where they ask for six).
TEST_P(CliModbusTcp, ALateReplyIsNotTakenForTheNext) {
    serve(450ms);
    const CliRun run =
        this->run({"read", "17", "--no-temperature", "--timeout-ms", "300", "--trace"});
    EXPECT_EQ(run.status, kNoAnswer) << run.err;
    EXPECT_TRUE(std::regex_search(
        run.err, std::regex(R"(heard  00 01 00 00 00 07 11 03 04 [0-9A-F ]{11}  a late reply )"
                            R"(\(transaction 1\): dropped\n)")))
        << run.err;
    EXPECT_EQ(run.out, "address 17: value -, temperature -, parity none, baud 9600\n") << run.err;
    EXPECT_NE(run.err.find("address 17, value: no reply within 300 ms"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("does not fit"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("registers:"), std::string::npos) << run.err;
}

// The gateway goes away after the first round and is back after the third: said once each
// way, the connection opened again, the rows after it read.
TEST_P(CliModbusTcp, AWatchSurvivesTheGatewayRestarted) {
    serve();
    const TestPortFolder folder;
    const fs::path csv = folder.root() / "watch.csv";
    bool stopped = false;
    bool started = false;
    const auto restart = [&] {
        std::ifstream in(csv);
        std::size_t rows = 0;
        for (std::string line; std::getline(in, line);) {
            ++rows;
        }
        if (!stopped && rows == 2) {
            stopped = true;
            server_->stop();
        } else if (!started && rows == 4) {
            started = true;
            serve();
        }
        return false;
    };
    std::ostringstream out;
    std::ostringstream err;
    Console console{out, err, false, restart};
    const int status = cli::run({"watch", server_->address(), "17", "--count", "7", "--period-ms",
                                 "200", "--csv", csv.string(), "--timeout-ms", "300"},
                                console);
    EXPECT_EQ(status, kDone) << err.str();
    EXPECT_EQ(count(err.str(), "the line is lost"), 1U) << err.str();
    EXPECT_EQ(count(err.str(), "the line is back"), 1U) << err.str();
    std::ifstream in(csv);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 8U);
    EXPECT_FALSE(rows[1].ends_with(",")) << rows[1];
    EXPECT_TRUE(rows[2].ends_with(",")) << rows[2];
    EXPECT_FALSE(rows.back().ends_with(",")) << rows.back() << err.str();
}

// Whether an address is free is asked through the gateway: its 0x0B, or its silence, is
// nobody there; the unit served is somebody.
TEST_P(CliModbusTcp, AnAbsentUnitIsFreeForAnAddressChange) {
    serve();
    const CliRun taken = this->run({"set-address", "40", "17", "--timeout-ms", "300"});
    EXPECT_EQ(taken.status, kForbidden) << taken.err;
    const CliRun free = this->run({"set-address", "17", "40", "--timeout-ms", "300"});
    EXPECT_NE(free.status, kForbidden) << free.err;
    EXPECT_EQ(free.err.find("already answers"), std::string::npos) << free.err;
}

// The simulator's gateway with the transmitters given, answering an absent address with 0x0B.
sim::SimBus gatewayOf(std::vector<Transmitter> transmitters) {
    sim::SimBusOptions options;
    options.endpoint = {sim::EndpointSpec::Kind::ListenModbusTcp, "127.0.0.1:0"};
    options.transmitters = std::move(transmitters);
    options.absentException = 0x0B;
    return sim::SimBus(options);
}

// Each frame as it went on the wire, its MBAP header (transaction id, protocol 0, length,
// unit id) in front and no CRC, with what the tool made of it.
TEST(CliModbusTcpTrace, ShowsTheMbapFrames) {
    sim::SimBus bus = gatewayOf({transmitterAt(17)});
    bus.start();
    const CliRun run =
        runCli({"regs", bus.device(), "17", "2", "--trace", "--timeout-ms", kPatience});
    bus.stop();
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_TRUE(std::regex_search(
        run.err, std::regex(R"(trace  [0-9.]+ ms  sent   00 01 00 00 00 06 11 03 00 02 00 01\n)")))
        << run.err;
    EXPECT_TRUE(std::regex_search(
        run.err,
        std::regex(R"(trace  [0-9.]+ ms  heard  00 01 00 00 00 05 11 03 02 00 00  good\n)")))
        << run.err;
}

TEST(CliModbusTcpListen, IsRefusedWithTheReason) {
    sim::SimBus bus = gatewayOf({transmitterAt(17)});
    bus.start();
    const CliRun run = runCli({"listen", bus.device()});
    bus.stop();
    EXPECT_EQ(run.status, kBadUsage);
    EXPECT_NE(run.err.find("is a Modbus TCP gateway, which passes back only the replies to this "
                           "tool's own requests: listen cannot hear the bus through it"),
              std::string::npos)
        << run.err;
}

// Through the gateway too, a scan says what answered.
TEST(CliModbusTcpIdentify, AScanSaysWhoAnswered) {
    Transmitter named = transmitterAt(17);
    named.identification = sim::Identification{"Orvell", "PT-300", "2.11"};
    Transmitter numbered = transmitterAt(5);
    numbered.serverId = sim::Bytes{0x2A, 0xFF};
    sim::SimBus bus = gatewayOf({named, numbered, transmitterAt(9)});
    bus.start();
    const CliRun run = runCli({"scan", bus.device(), "--fast", "--identify", "--from", "1",
                               "--to", "20", "--timeout-ms", "100"});
    bus.stop();
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(foundAddresses(run.out), (std::set<int>{5, 9, 17})) << run.out;
    EXPECT_NE(run.out.find("baud 9600, server ID 2A FF\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("baud 9600, vendor \"Orvell\", product code \"PT-300\", revision "
                           "\"2.11\"\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("baud 9600, no identity (device identification: refused: exception 1"),
              std::string::npos)
        << run.out;
}

// As through a transparent gateway: the echo is the change taken, and the gateway's own line
// is left to be set.
TEST(CliModbusTcpSetLine, SaysTheGatewaysLineIsToBeSet) {
    sim::SimBus bus = gatewayOf({transmitterAt(3)});
    bus.start();
    const CliRun run = runCli({"set-line", bus.device(), "3", "--baud", "19200", "--parity",
                               "none", "--timeout-ms", kPatience});
    bus.stop();
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_NE(run.out.find("address 3 took 19200 8N1 (echoed, not read back): the gateway holds "
                           "its own line"),
              std::string::npos)
        << run.out;
}

// The factory address is free while the gateway answers 0x0B there, taken once a transmitter
// answers; the new one is read back without its temperature, which is said once.
TEST(CliModbusTcpCommission, GivesTheAddressWithoutTheTemperature) {
    sim::SimBus bus = gatewayOf({transmitterAt(1)});
    bus.start();
    const CliRun run = runCli({"commission", bus.device(), "--addresses", "11", "--report", "-",
                               "--timeout-ms", "300"});
    bus.stop();
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_NE(run.out.find(",1,11,9600,none,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(",,commissioned,"), std::string::npos) << run.out;
    EXPECT_EQ(count(run.err, "temperature"), 1U) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, CliModbusTcp,
    testing::Values(
        Kind{"Simulator", [] { return std::unique_ptr<TcpServer>(new Simulator); }, "0"},
        Kind{"Libmodbus", [] { return std::unique_ptr<TcpServer>(new Libmodbus); }, "2"},
        Kind{"Pymodbus", [] { return std::unique_ptr<TcpServer>(new Pymodbus); }, "2"}),
    [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvell::cli::test
