// The serial class on Windows against the simulated bus: scripts/test-windows.sh
// starts orvell-sim on a pseudo-terminal that Wine maps as a COM port, and a
// second one behind a gateway, and names them here through the environment:
//   ORVELL_SIM_PORT     the COM number of the bus (transmitters 3, and 17 with
//                       200 noise bytes before each reply)
//   ORVELL_SIM_LOG      the bus's traffic log, as a Windows path
//   ORVELL_SIM_GATEWAY  tcp://HOST:PORT of the gateway (transmitter 5)
//   ORVELL_SIM_MBTCP    mbtcp://HOST:PORT of a Modbus TCP gateway (transmitter 6), which
//                       answers exception 0x0B for a unit silent for its own time-out
#include "serial/cn_comm.h"

#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "serial/com_path.h"
#include "serial/gateway_probe.h"
#include "serial/port_answers.h"
#include "serial/socket_calls.h"
#include "tests/modbus/case_name.h"
#include "tests/modbus/reply_bytes.h"
#include "tests/serial/recording_target.h"
#include "tests/serial/wait_until.h"
#include "traffic_log.h"

namespace orvell {
namespace {

using test::Bytes;
using test::withCrc;

namespace fs = std::filesystem;

constexpr std::uint8_t kQuietSlave = 3;
constexpr std::uint8_t kNoisySlave = 17;
constexpr std::size_t kNoiseBytes = 200;
constexpr std::uint8_t kGatewaySlave = 5;
// The gateway's entry in the port folder.
constexpr int kGatewayPort = 7;
// No COM port of that number exists under Wine here.
constexpr int kMissingPort = 200;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

Bytes readRegisters(std::uint8_t slave, std::uint8_t first, std::uint8_t count) {
    return withCrc({slave, 0x03, 0x00, first, 0x00, count});
}

// The reply of a transmitter at its shipped settings (no parity, 9600 baud)
// to a read of registers 2 to 4: parity code, address, baud code.
Bytes lineRegistersOf(std::uint8_t slave) {
    return withCrc({slave, 0x03, 0x06, 0x00, 0x00, 0x00, slave, 0x00, 0x03});
}

// A primary value read: 3 header bytes, 4 data bytes and the CRC.
constexpr std::size_t kPrimaryReplyBytes = 9;

void send(CnComm& comm, const Bytes& bytes) {
    comm.Write(bytes.data(), bytes.size());
}

Bytes take(CnComm& comm, std::size_t count) {
    Bytes bytes(count);
    bytes.resize(comm.Read(bytes.data(), bytes.size()));
    return bytes;
}

// Waits until `count` bytes are held, then takes them all.
Bytes receive(CnComm& comm, std::size_t count) {
    EXPECT_TRUE(waitUntil([&] { return comm.GetQueueCount() >= count; }))
        << comm.GetQueueCount() << " of " << count << " bytes";
    return take(comm, comm.GetQueueCount());
}

class CnCommWindows : public testing::Test {
  protected:
    void SetUp() override {
        const std::string port = environment("ORVELL_SIM_PORT");
        ASSERT_FALSE(port.empty()) << "run by scripts/test-windows.sh, which starts the bus";
        busPort_ = std::stoi(port);
        comm_.SetNotifyWindow(&window_);
    }

    // Opens the bus's port as the open button does.
    void open(CnComm& comm, int number) {
        comm.SetPort(number);
        ASSERT_TRUE(comm.Open()) << "error " << comm.LastError();
        ASSERT_TRUE(comm.Setup()) << "error " << comm.LastError();
        ASSERT_TRUE(comm.BeginThread()) << "error " << comm.LastError();
    }

    int busPort_ = 0;
    RecordingTarget window_;
    CnComm comm_;
};

struct LineCase {
    const char* name;
    LineSettings settings;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// A pseudo-terminal keeps no parity and no byte size (Linux holds it at 8
// bits, no parity, whatever is asked), so the line read back here shows the
// speed and the stop bits; line_dcb_test checks the other two fields.
class AppliedLine : public CnCommWindows, public testing::WithParamInterface<LineCase> {};

TEST_P(AppliedLine, ReadsBackAsApplied) {
    open(comm_, busPort_);
    const LineSettings& wanted = GetParam().settings;
    ASSERT_TRUE(comm_.SetState(wanted)) << "error " << comm_.LastError();
    LineSettings applied;
    ASSERT_TRUE(comm_.GetState(applied));
    EXPECT_EQ(applied.baudRate, wanted.baudRate);
    EXPECT_EQ(applied.stopBits, wanted.stopBits);
}

INSTANTIATE_TEST_SUITE_P(Lines, AppliedLine,
                         testing::Values(LineCase{"Plain9600", {9600, 8, 0, 0}},
                                         LineCase{"Even19200", {19200, 8, 2, 0}},
                                         LineCase{"Odd115200", {115200, 8, 1, 0}},
                                         LineCase{"SevenBitsTwoStops", {4800, 7, 2, 2}},
                                         LineCase{"Slow1200", {1200, 8, 0, 2}}),
                         test::caseName<LineCase>);

class RefusedLine : public CnCommWindows, public testing::WithParamInterface<LineCase> {};

TEST_P(RefusedLine, FailsAndChangesNothing) {
    open(comm_, busPort_);
    ASSERT_TRUE(comm_.SetState({19200, 8, 0, 2}));
    EXPECT_FALSE(comm_.SetState(GetParam().settings));
    EXPECT_EQ(comm_.LastError(), ERROR_INVALID_PARAMETER);
    LineSettings kept;
    ASSERT_TRUE(comm_.GetState(kept));
    EXPECT_EQ(kept.baudRate, 19200U);
    EXPECT_EQ(kept.stopBits, 2);
}

INSTANTIATE_TEST_SUITE_P(Lines, RefusedLine,
                         testing::Values(LineCase{"BaudZero", {0, 8, 0, 2}},
                                         LineCase{"NineBitBytes", {9600, 9, 0, 0}},
                                         LineCase{"MarkParity", {9600, 8, 3, 0}},
                                         LineCase{"OneAndAHalfStopBits", {9600, 8, 0, 1}}),
                         test::caseName<LineCase>);

TEST_F(CnCommWindows, RequestGetsItsReplyWholeAndAnnounced) {
    open(comm_, busPort_);
    send(comm_, readRegisters(kQuietSlave, 2, 3));
    const Bytes expected = lineRegistersOf(kQuietSlave);
    EXPECT_EQ(receive(comm_, expected.size()), expected);
    const std::vector<WindowMessage> posted = window_.messages();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.front(),
              (WindowMessage{kReceiveNotification, static_cast<std::uintptr_t>(busPort_), 0}));
}

// Replies with 200 noise bytes each pile up unread; what the class holds is
// what the bus sent, in order, without a byte lost.
TEST_F(CnCommWindows, FloodOfRepliesIsHeldWholeAndInOrder) {
    const test::TrafficLog log(environment("ORVELL_SIM_LOG"));
    open(comm_, busPort_);
    const std::size_t mark = log.lines();
    constexpr int kReplies = 100;
    constexpr std::size_t kReplyBytes = kNoiseBytes + kPrimaryReplyBytes;
    for (int i = 1; i <= kReplies; ++i) {
        send(comm_, readRegisters(kNoisySlave, 0, 2));
        ASSERT_TRUE(waitUntil([&] { return comm_.GetQueueCount() >= i * kReplyBytes; }))
            << "reply " << i << ": " << comm_.GetQueueCount() << " bytes held";
    }
    const Bytes held = take(comm_, CnComm::kReceiveLimit);
    ASSERT_TRUE(waitUntil([&] { return log.framesSince(mark, "tx").size() == kReplies; }));
    Bytes sent;
    for (const Bytes& frame : log.framesSince(mark, "tx")) {
        sent.insert(sent.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(held.size(), kReplies * kReplyBytes);
    EXPECT_TRUE(held == sent) << "the bytes held differ from those the bus sent";
}

// Two threads write requests back to back; the bus cuts frames by their
// length, so a frame torn by the other thread's bytes shows as a request it
// never got.
TEST_F(CnCommWindows, WritesFromTwoThreadsArriveWhole) {
    const test::TrafficLog log(environment("ORVELL_SIM_LOG"));
    open(comm_, busPort_);
    const std::size_t mark = log.lines();
    const Bytes lineRead = readRegisters(kQuietSlave, 2, 3);
    const Bytes valueRead = readRegisters(kQuietSlave, 0, 2);
    constexpr int kEach = 50;
    const auto writer = [this](const Bytes& request) {
        for (int i = 0; i < kEach; ++i) {
            send(comm_, request);
        }
    };
    std::thread first(writer, lineRead);
    std::thread second(writer, valueRead);
    first.join();
    second.join();
    const std::size_t replyBytes =
        kEach * (lineRegistersOf(kQuietSlave).size() + kPrimaryReplyBytes);
    receive(comm_, replyBytes);
    ASSERT_TRUE(waitUntil([&] { return log.framesSince(mark, "rx").size() >= 2 * kEach; }));
    std::map<Bytes, int> heard;
    for (const Bytes& frame : log.framesSince(mark, "rx")) {
        ++heard[frame];
    }
    EXPECT_EQ(heard, (std::map<Bytes, int>{{lineRead, kEach}, {valueRead, kEach}}));
}

TEST_F(CnCommWindows, CloseWhileBytesStreamInReturnsAndTheNextOpenWorks) {
    open(comm_, busPort_);
    std::atomic<bool> streaming{true};
    std::thread requester([&] {
        while (streaming.load()) {
            send(comm_, readRegisters(kNoisySlave, 0, 2));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_TRUE(waitUntil([&] { return comm_.GetQueueCount() > 0; }));
    comm_.Close();
    EXPECT_FALSE(comm_.IsOpen());
    EXPECT_EQ(comm_.GetQueueCount(), 0U);
    streaming.store(false);
    requester.join();

    // Replies still on their way may come before this one; it ends the stream.
    open(comm_, busPort_);
    const Bytes expected = lineRegistersOf(kQuietSlave);
    send(comm_, readRegisters(kQuietSlave, 2, 3));
    Bytes stream;
    EXPECT_TRUE(waitUntil([&] {
        const Bytes more = take(comm_, CnComm::kReceiveLimit);
        stream.insert(stream.end(), more.begin(), more.end());
        return stream.size() >= expected.size() &&
               std::equal(expected.rbegin(), expected.rend(), stream.rbegin());
    }));
}

struct RefusedPortCase {
    const char* name;
    int number;
    int error;
};

void PrintTo(const RefusedPortCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedPort : public CnCommWindows, public testing::WithParamInterface<RefusedPortCase> {};

TEST_P(RefusedPort, DoesNotOpenAndSaysWhy) {
    comm_.SetPort(GetParam().number);
    EXPECT_FALSE(comm_.Open());
    EXPECT_EQ(comm_.LastError(), GetParam().error);
    EXPECT_FALSE(comm_.IsOpen());
    EXPECT_FALSE(comm_.Setup());
    LineSettings settings;
    EXPECT_FALSE(comm_.GetState(settings));
    send(comm_, readRegisters(kQuietSlave, 2, 3));  // goes nowhere, and does no harm
}

INSTANTIATE_TEST_SUITE_P(
    Ports, RefusedPort,
    testing::Values(RefusedPortCase{"NumberZero", 0, ERROR_INVALID_PARAMETER},
                    RefusedPortCase{"BeyondTheHighest", CnComm::kHighestPort + 1,
                                    ERROR_INVALID_PARAMETER},
                    RefusedPortCase{"NoSuchPort", kMissingPort, ERROR_FILE_NOT_FOUND}),
    test::caseName<RefusedPortCase>);

TEST_F(CnCommWindows, ProbeListsTheBusPortAndNotAMissingOne) {
    EXPECT_TRUE(portAnswers(comPath(busPort_)));
    EXPECT_FALSE(portAnswers(comPath(kMissingPort)));
}

// Wine lets any number of openers share a serial device; Windows refuses all
// but the first.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(CnCommWindows, PortOpenElsewhereIsRefusedAndNotListedUntilClosed) {
    if (underWine()) {
        GTEST_SKIP() << "Wine shares serial devices among openers";
    }
    open(comm_, busPort_);
    CnComm second;
    second.SetPort(busPort_);
    EXPECT_FALSE(second.Open());
    EXPECT_EQ(second.LastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(portAnswers(comPath(busPort_)));
    comm_.Close();
    EXPECT_TRUE(portAnswers(comPath(busPort_)));
    EXPECT_TRUE(second.Open()) << "error " << second.LastError();
}

// A port folder of the test's own under %APPDATA%, holding one gateway entry.
class GatewayFolder {
  public:
    GatewayFolder(int number, const std::string& address)
        : root_(fs::temp_directory_path() /
                ("orvell-windows-test-" + std::to_string(GetCurrentProcessId()))) {
        const fs::path ports = root_ / "OrvellModbusConfig" / "ports";
        fs::create_directories(ports);
        std::ofstream(ports / ("gateway-COM" + std::to_string(number) + ".txt")) << address << "\n";
        _wputenv_s(L"APPDATA", root_.wstring().c_str());
    }
    ~GatewayFolder() {
        _wputenv_s(L"APPDATA", L"");
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    GatewayFolder(const GatewayFolder&) = delete;
    GatewayFolder& operator=(const GatewayFolder&) = delete;

  private:
    fs::path root_;
};

TEST_F(CnCommWindows, GatewayEntryIsProbedOpenedAndCarriesARequest) {
    const std::string address = environment("ORVELL_SIM_GATEWAY");
    ASSERT_FALSE(address.empty());
    const GatewayFolder folder(kGatewayPort, address);
    open(comm_, kGatewayPort);
    // Offered while open, without a second connection that a gateway serving
    // one master at a time would refuse.
    EXPECT_EQ(probeGateways(PortEntries::now(), 20, std::chrono::seconds(5)),
              (std::map<int, bool>{{kGatewayPort, true}}));
    // The gateway holds its line's settings: the record is kept and read back.
    ASSERT_TRUE(comm_.SetState({19200, 8, 2, 0}));
    LineSettings kept;
    ASSERT_TRUE(comm_.GetState(kept));
    EXPECT_EQ(kept.baudRate, 19200U);
    EXPECT_EQ(kept.parity, 2);
    send(comm_, readRegisters(kGatewaySlave, 2, 3));
    const Bytes expected = lineRegistersOf(kGatewaySlave);
    EXPECT_EQ(receive(comm_, expected.size()), expected);
    comm_.Close();
    EXPECT_FALSE(comm_.IsOpen());
}

// Two requests written at once go one after the other: the second, to a transmitter on the
// line, waits until the gateway has answered the first, to a unit it does not reach, with
// exception 0x0B; each reply comes back as its RTU frame.
TEST_F(CnCommWindows, ModbusTcpGatewayTakesOneRequestAtATime) {
    constexpr std::uint8_t kOnTheLine = 6;
    constexpr std::uint8_t kAbsent = 9;
    const std::string address = environment("ORVELL_SIM_MBTCP");
    ASSERT_FALSE(address.empty());
    comm_.SetPortName(address);
    ASSERT_TRUE(comm_.Open()) << "error " << comm_.LastError();
    ASSERT_TRUE(comm_.Setup());
    ASSERT_TRUE(comm_.BeginThread());
    EXPECT_TRUE(comm_.IsModbusTcp());
    EXPECT_FALSE(comm_.CarriesAaQuery());
    comm_.SetRequestHold(std::chrono::seconds(30));
    send(comm_, readRegisters(kAbsent, 2, 3));
    send(comm_, readRegisters(kOnTheLine, 2, 3));
    const Bytes absent = withCrc({kAbsent, 0x83, 0x0B});
    Bytes expected = absent;
    const Bytes reply = lineRegistersOf(kOnTheLine);
    expected.insert(expected.end(), reply.begin(), reply.end());
    EXPECT_EQ(receive(comm_, expected.size()), expected);
    EXPECT_EQ(comm_.LateReplies(), 0U);
}

// A loopback TCP socket of the test's own, bound to a free port: listening
// with room for `backlog` waiting connections, or only bound (connections to
// it are refused).
class LoopbackListener {
  public:
    LoopbackListener(bool listening, int backlog) {
        EXPECT_TRUE(startSockets());
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        int length = sizeof address;
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (listening) {
            EXPECT_EQ(listen(socket_, backlog), 0);
        }
    }
    ~LoopbackListener() { closesocket(socket_); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return port_; }
    std::string address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
    SOCKET socket() const { return socket_; }

  private:
    SOCKET socket_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
};

// The last error of a gateway that could not be opened is the system's own
// code, as for a COM port, so that it is put into the system's words.
TEST(GatewayOpenFailure, CarriesTheSystemsErrorCode) {
    const LoopbackListener refusing(false, 0);
    CnComm comm;
    comm.SetPortName(refusing.address());
    EXPECT_FALSE(comm.Open());
    EXPECT_EQ(comm.LastError(), WSAECONNREFUSED);

    // A full backlog: the connection neither completes nor is refused in time.
    const LoopbackListener hanging(true, 0);
    const SOCKET filler = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(hanging.port());
    ASSERT_EQ(connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    comm.SetPortName(hanging.address());
    EXPECT_FALSE(comm.Open());
    EXPECT_EQ(comm.LastError(), WSAETIMEDOUT);
    closesocket(filler);

    const GatewayFolder folder(kGatewayPort, "garbage");
    comm.SetPort(kGatewayPort);
    EXPECT_FALSE(comm.Open());
    EXPECT_EQ(comm.LastError(), WSAEINVAL);
}

// More than the socket takes at once: the rest is sent as room comes, in
// order, and nothing is left behind waiting for a ready-to-write event that
// Winsock sends only after a send has found no room.
TEST(GatewayWrite, MoreThanTheSocketTakesAtOnceArrivesWholeAndInOrder) {
    const LoopbackListener gateway(true, 1);
    CnComm comm;
    comm.SetPortName(gateway.address());
    ASSERT_TRUE(comm.Open()) << "error " << comm.LastError();
    ASSERT_TRUE(comm.Setup());
    ASSERT_TRUE(comm.BeginThread());
    const SOCKET served = accept(gateway.socket(), nullptr, nullptr);
    ASSERT_NE(served, INVALID_SOCKET);

    Bytes sent(8 * 1024 * 1024);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    comm.Write(sent.data(), sent.size());
    const std::uint8_t last = 0x5A;
    comm.Write(&last, 1);
    sent.push_back(last);

    const DWORD patience = 20'000;
    setsockopt(served, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&patience),
               sizeof patience);
    Bytes received;
    std::array<char, 65536> chunk{};
    while (received.size() < sent.size()) {
        const int count = recv(served, chunk.data(), static_cast<int>(chunk.size()), 0);
        if (count <= 0) {
            break;
        }
        received.insert(received.end(), chunk.begin(), chunk.begin() + count);
    }
    closesocket(served);
    ASSERT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

}  // namespace
}  // namespace orvell
