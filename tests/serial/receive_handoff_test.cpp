#include "serial/receive_handoff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "modbus/crc.h"
#include "modbus/frame_gap.h"
#include "pseudo_terminal.h"
#include "recording_target.h"
#include "serial/cn_comm.h"
#include "test_port_folder.h"
#include "wait_until.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using orvell::handOffReceived;
using namespace std::chrono_literals;

// Longer than any frame gap at 9600 baud.
constexpr auto kStall = orvell::kShortestFrameGap + 70ms;

constexpr int kPort = 4;

// The reply of slave 1 to a read of two registers: the float 100.0.
Bytes readReply() {
    Bytes frame{0x01, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00};
    const std::uint16_t crc = orvell::crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// The port open on a pseudo-terminal; the test plays the instrument.
class ReceiveHandOff : public testing::Test {
  protected:
    void SetUp() override {
        folder.link(kPort, pty.slavePath());
        comm.SetNotifyWindow(&window);
        comm.SetPort(kPort);
        ASSERT_TRUE(comm.Open() && comm.Setup() && comm.BeginThread()) << comm.LastError();
    }

    // The instrument sends; returns once the watcher holds `held` bytes and
    // has announced them (it announces right after taking them in).
    void arrive(const Bytes& bytes, std::size_t held) {
        const std::size_t announced = window.messages().size();
        pty.send(bytes);
        ASSERT_TRUE(waitUntil(
            [&] { return comm.GetQueueCount() == held && window.messages().size() > announced; }));
    }

    int notifiedPort() const { return static_cast<int>(window.messages().back().wParam); }

    TestPortFolder folder;
    PseudoTerminal pty;
    RecordingTarget window;
    CnComm comm;
    orvell::ReceiveBuffer buffer;
    const orvell::FilterInputs filter{1, 0, orvell::RequestCode::PollPrimaryValue};
};

class FrameInPieces : public ReceiveHandOff,
                      public testing::WithParamInterface<std::vector<std::size_t>> {};

TEST_P(FrameInPieces, RaisesTheFlagOnlyOnceTheFrameIsComplete) {
    // The pieces come at the test's pace, which on a loaded machine may leave
    // more silence between them than ends a frame on the line.
    buffer.setFrameGap(std::chrono::seconds(10));
    const Bytes frame = readReply();
    std::size_t at = 0;
    for (const std::size_t size : GetParam()) {
        EXPECT_FALSE(buffer.replyReady()) << "before byte " << at;
        ASSERT_NO_FATAL_FAILURE(arrive(Bytes(frame.begin() + at, frame.begin() + at + size), size));
        handOffReceived(notifiedPort(), comm, buffer, filter);
        EXPECT_EQ(comm.GetQueueCount(), 0U);
        at += size;
    }
    ASSERT_EQ(at, frame.size());
    EXPECT_TRUE(buffer.replyReady());
    EXPECT_EQ(buffer.takeReply(), frame);
}

INSTANTIATE_TEST_SUITE_P(Splits, FrameInPieces,
                         testing::Values(std::vector<std::size_t>{5, 4},
                                         std::vector<std::size_t>{8, 1},
                                         std::vector<std::size_t>{1, 1, 1, 1, 1, 1, 1, 1, 1},
                                         std::vector<std::size_t>{9}));

TEST_F(ReceiveHandOff, MoreThanOneBatchArrivesWholeAndInOrder) {
    // A complete reply with 191 stray bytes behind it: three batches' worth,
    // which reach the worker as the reply's tail.
    Bytes bytes = readReply();
    for (int i = 0; i < 191; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i));
    }
    ASSERT_NO_FATAL_FAILURE(arrive(bytes, bytes.size()));
    handOffReceived(notifiedPort(), comm, buffer, filter);
    EXPECT_EQ(comm.GetQueueCount(), 0U);
    EXPECT_EQ(buffer.takeReply(), bytes);
}

// A frame is judged by the silence on the line. The window thread taking the
// rest of a reply late (busy with a drop-down, say) loses nothing; a line that
// falls silent mid-frame has its part-frame dropped before the next reply.
TEST_F(ReceiveHandOff, SilenceIsTimedWhereTheBytesArriveNotWhereTheyAreHandedOver) {
    const Bytes frame = readReply();
    const Bytes firstPart(frame.begin(), frame.begin() + 5);
    const Bytes rest(frame.begin() + 5, frame.end());

    ASSERT_NO_FATAL_FAILURE(arrive(firstPart, firstPart.size()));
    handOffReceived(notifiedPort(), comm, buffer, filter);
    ASSERT_NO_FATAL_FAILURE(arrive(rest, rest.size()));
    std::this_thread::sleep_for(kStall);  // the window thread is busy
    handOffReceived(notifiedPort(), comm, buffer, filter);
    EXPECT_EQ(buffer.takeReply(), frame);

    ASSERT_NO_FATAL_FAILURE(arrive(firstPart, firstPart.size()));
    handOffReceived(notifiedPort(), comm, buffer, filter);
    std::this_thread::sleep_for(kStall);  // the line is silent
    ASSERT_NO_FATAL_FAILURE(arrive(frame, frame.size()));
    handOffReceived(notifiedPort(), comm, buffer, filter);
    EXPECT_EQ(buffer.takeReply(), frame);
}

TEST_F(ReceiveHandOff, NotificationForAnotherPortChangesNothing) {
    const Bytes frame = readReply();
    ASSERT_NO_FATAL_FAILURE(arrive(frame, frame.size()));
    handOffReceived(kPort + 1, comm, buffer, filter);
    EXPECT_EQ(comm.GetQueueCount(), frame.size());
    EXPECT_EQ(buffer.unreadCount(), 0U);
    EXPECT_FALSE(buffer.replyReady());
}

}  // namespace
