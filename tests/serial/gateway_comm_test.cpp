// The serial port class on a port whose folder entry names a gateway: the
// port is a TCP connection, and everything else works as on a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "comm_steps.h"
#include "loopback_gateways.h"
#include "recording_target.h"
#include "seam_comm.h"
#include "serial/cn_comm.h"
#include "test_port_folder.h"
#include "wait_until.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

const Bytes kRead{0x01, 0x03, 0x00, 0x02, 0x00, 0x03, 0xA4, 0x0B};
const Bytes kReply{0x01, 0x03, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x95, 0x74};

void send(const LoopbackSocket& connection, const Bytes& bytes) {
    ASSERT_TRUE(sendAll(connection, bytes));
}

class GatewayComm : public testing::Test {
  protected:
    TestPortFolder folder;
    LiveGateway gateway;
    RecordingTarget window;
    SeamComm comm;
};

TEST_F(GatewayComm, RequestsGoOutAndRepliesComeInAnnounced) {
    folder.write(4, gateway.entry() + "\n");
    comm.SetNotifyWindow(&window);
    ASSERT_TRUE(openAndStart(comm, 4)) << comm.LastError();
    const LoopbackSocket connection = gateway.accept();
    ASSERT_TRUE(connection.valid());

    comm.Write(kRead.data(), kRead.size());
    EXPECT_EQ(receive(connection, kRead.size()), kRead);

    // A reply that the network splits arrives whole, in order.
    send(connection, Bytes(kReply.begin(), kReply.begin() + 5));
    ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() == 5; }));
    send(connection, Bytes(kReply.begin() + 5, kReply.end()));
    ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() == kReply.size(); }));
    EXPECT_EQ(readAll(comm), kReply);
    for (const WindowMessage& message : window.messages()) {
        EXPECT_EQ(message, (WindowMessage{kReceiveNotification, 4, 0}));
    }
    EXPECT_FALSE(window.messages().empty());
}

// The gateway holds its line's baud rate and parity: nothing is applied, and
// the record reads back what the tool chose.
TEST_F(GatewayComm, LineSettingsAreKeptAndReadBackNotApplied) {
    folder.write(1, gateway.entry() + "\n");
    ASSERT_TRUE(openAndStart(comm, 1));
    LineSettings settings;
    ASSERT_TRUE(comm.GetState(settings));
    EXPECT_EQ(settings.baudRate, 9600U);
    EXPECT_EQ(settings.parity, 0);

    settings.baudRate = 115200;
    settings.parity = 2;
    settings.byteSize = 8;
    settings.stopBits = 0;
    ASSERT_TRUE(comm.SetState(settings));
    EXPECT_TRUE(comm.applied.empty());
    LineSettings readBack;
    ASSERT_TRUE(comm.GetState(readBack));
    EXPECT_EQ(readBack.baudRate, 115200U);
    EXPECT_EQ(readBack.parity, 2);
    EXPECT_EQ(readBack.byteSize, 8);
    EXPECT_EQ(readBack.stopBits, 0);

    // A new connection starts from a fresh record.
    ASSERT_TRUE(openAndStart(comm, 1));
    ASSERT_TRUE(comm.GetState(readBack));
    EXPECT_EQ(readBack.baudRate, 9600U);
}

TEST(GatewayCommOpen, FailsWhenTheGatewayDoesNotAcceptOrTheEntryIsBad) {
    TestPortFolder folder;
    const RefusingGateway refusing;
    const HangingGateway hanging;
    folder.write(1, refusing.entry() + "\n");
    folder.write(2, hanging.entry() + "\n");
    folder.write(3, "tcp://127.0.0.1:0\n");
    folder.write(5, "");
    for (const int number : {1, 2, 3, 5}) {
        CnComm comm;
        comm.SetPort(number);
        EXPECT_FALSE(comm.Open()) << "COM" << number;
        EXPECT_FALSE(comm.IsOpen()) << "COM" << number;
        EXPECT_NE(comm.LastError(), 0) << "COM" << number;
    }
}

// The gateway closes the connection (restarted, or it dropped us): like an
// adapter pulled out, the port stays open and quiet, a write goes nowhere
// (no SIGPIPE ends the program), the loss is told once, and opening again
// reconnects.
TEST_F(GatewayComm, ClosedConnectionIsLikeAPulledAdapterAndReopeningReconnects) {
    folder.write(1, gateway.entry() + "\n");
    comm.SetNotifyWindow(&window);
    ASSERT_TRUE(openAndStart(comm, 1));
    {
        const LoopbackSocket dropped = gateway.accept();
        ASSERT_TRUE(dropped.valid());
        send(dropped, Bytes{0x01});
        ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() == 1; }));
    }
    for (int write = 0; write < 50; ++write) {
        comm.Write(kRead.data(), kRead.size());
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(comm.IsOpen());
    ASSERT_TRUE(waitUntil([&] { return comm.IsLineLost(); }));
    EXPECT_EQ(readAll(comm), Bytes{0x01});
    const std::vector<WindowMessage> posted = window.messages();
    EXPECT_EQ(std::count(posted.begin(), posted.end(), WindowMessage{kLineLostNotification, 1, 0}),
              1);

    ASSERT_TRUE(openAndStart(comm, 1)) << comm.LastError();
    EXPECT_FALSE(comm.IsLineLost());
    const LoopbackSocket connection = gateway.accept();
    ASSERT_TRUE(connection.valid());
    comm.Write(kRead.data(), kRead.size());
    EXPECT_EQ(receive(connection, kRead.size()), kRead);
    send(connection, kReply);
    ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() == kReply.size(); }));
    EXPECT_EQ(readAll(comm), kReply);
}

}  // namespace
