// The serial port class against Modbus TCP servers this project did not write: pymodbus's
// (a child process) and libmodbus's (on a thread of the test). Each is asked what the window
// and the command line ask: a read, a write read back, a register it does not hold, a unit it
// does not serve.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm_steps.h"
#include "modbus/crc.h"
#include "modbus/frames.h"
#include "serial/cn_comm.h"
#include "tests/modbus/reply_bytes.h"
#include "tests/support/child_process.h"
#include "tests/support/foreign_rtu_device.h"
#include "tests/support/free_port.h"
#include "wait_until.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using orvell::test::freeLoopbackPort;
using orvell::test::withCrc;

constexpr std::uint8_t kUnit = 7;
constexpr std::uint8_t kAbsentUnit = 8;

class Server {
  public:
    virtual ~Server() = default;
    virtual std::string address() const = 0;
};

// pymodbus's server, started as a child process on a port of the test's choosing.
class PymodbusServer : public Server {
  public:
    explicit PymodbusServer(std::uint16_t port = freeLoopbackPort()) : port_(port) { start(); }
    std::string address() const override { return "mbtcp://127.0.0.1:" + std::to_string(port_); }
    void stop() { process_.reset(); }
    void start() {
        const auto logs = std::filesystem::temp_directory_path();
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", ORVELL_PYMODBUS_TCP_SERVER,
                                     std::to_string(port_), std::to_string(kUnit), "100.0"},
            logs / ("pymodbus-tcp-" + std::to_string(port_) + ".out"),
            logs / ("pymodbus-tcp-" + std::to_string(port_) + ".err"));
    }

  private:
    std::uint16_t port_;
    std::unique_ptr<ChildProcess> process_;
};

class LibmodbusServer : public Server {
  public:
    LibmodbusServer() : device_({.address = kUnit, .value = 100.0F, .modbusTcp = true}) {}
    std::string address() const override { return device_.device(); }

  private:
    orvell::test::ForeignRtuDevice device_;
};

// Opens the server's address, waiting for it to listen (a child process takes a while).
bool openWhenListening(CnComm& comm, const Server& server) {
    comm.SetPortName(server.address());
    return waitUntil([&] { return comm.Open() && comm.Setup() && comm.BeginThread(); });
}

// The reply to `request`, one arrival; none within `limit`.
std::optional<Bytes> ask(CnComm& comm, const Bytes& request,
                         std::chrono::milliseconds limit = 30s) {
    comm.Write(request.data(), request.size());
    if (!waitUntil([&] { return comm.GetQueueCount() > 0; }, limit)) {
        return std::nullopt;
    }
    Bytes reply(300);
    reply.resize(comm.ReadArrival(reply.data(), reply.size()).count);
    return reply;
}

struct ServerCase {
    const char* name;
    std::function<std::unique_ptr<Server>()> start;
};

class ModbusTcpServer : public testing::TestWithParam<ServerCase> {
  protected:
    void SetUp() override {
        server = GetParam().start();
        ASSERT_TRUE(openWhenListening(comm, *server)) << server->address();
        ASSERT_TRUE(comm.IsModbusTcp());
    }
    std::unique_ptr<Server> server;
    CnComm comm;
};

TEST_P(ModbusTcpServer, ReadsThePrimaryValue) {
    // 100.0 is 42 C8 00 00.
    EXPECT_EQ(ask(comm, orvell::primaryValueRequest(kUnit)),
              withCrc({kUnit, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00}));
}

TEST_P(ModbusTcpServer, TakesAWriteAndReadsItBack) {
    const std::uint16_t parity[] = {2};
    EXPECT_EQ(ask(comm, orvell::writeRequest(kUnit, 0x0002, parity)),
              withCrc({kUnit, 0x10, 0x00, 0x02, 0x00, 0x01}));
    EXPECT_EQ(ask(comm, orvell::readRequest(kUnit, 0x0002, 1)),
              withCrc({kUnit, 0x03, 0x02, 0x00, 0x02}));
}

TEST_P(ModbusTcpServer, RefusesARegisterItDoesNotHoldWithException2) {
    EXPECT_EQ(ask(comm, orvell::readRequest(kUnit, 0x0100, 2)), withCrc({kUnit, 0x83, 0x02}));
}

// Both leave a unit they do not serve unanswered.
TEST_P(ModbusTcpServer, AUnitItDoesNotServeIsAbsent) {
    EXPECT_FALSE(ask(comm, orvell::primaryValueRequest(kAbsentUnit), 1s));
    // What comes next is the next request's reply.
    EXPECT_EQ(ask(comm, orvell::primaryValueRequest(kUnit)),
              withCrc({kUnit, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ModbusTcpServer,
    testing::Values(ServerCase{"Pymodbus", [] { return std::make_unique<PymodbusServer>(); }},
                    ServerCase{"Libmodbus", [] { return std::make_unique<LibmodbusServer>(); }}),
    [](const testing::TestParamInfo<ServerCase>& param) { return std::string(param.param.name); });

// The server goes away and comes back on the same port: the line is lost, as with a
// transparent gateway, and opening again reaches the new one.
TEST(ModbusTcpServerRestart, LosesTheLineAndReopens) {
    PymodbusServer server;
    CnComm comm;
    ASSERT_TRUE(openWhenListening(comm, server));
    ASSERT_TRUE(ask(comm, orvell::primaryValueRequest(kUnit)));
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return comm.IsLineLost(); }));
    server.start();
    ASSERT_TRUE(openWhenListening(comm, server));
    EXPECT_FALSE(comm.IsLineLost());
    EXPECT_EQ(ask(comm, orvell::primaryValueRequest(kUnit)),
              withCrc({kUnit, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00}));
}

}  // namespace
