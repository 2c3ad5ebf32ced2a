#include "serial/receive_buffer.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/modbus/case_name.h"
#include "tests/modbus/reply_bytes.h"

namespace orvell {
namespace {

using test::Bytes;
using test::concat;
using test::withCrc;

const Bytes kValueFrom1 = withCrc({0x01, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00});
const Bytes kValueFrom9 = withCrc({0x09, 0x03, 0x04, 0x41, 0xCC, 0x00, 0x00});
const Bytes kTemperature{0xAA, 0x08, 0x0B, 0x00, 0x00, 0xC8, 0x41, 0xAA};

Bytes withBadCrc(Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
}

class ReceiveBufferTest : public testing::Test {
  protected:
    void append(const Bytes& batch) {
        buffer.appendAndTest(batch.data(), batch.size(), filter, now);
    }
    // The line stays silent for `duration` before the next append.
    void quiet(ReceiveBuffer::Clock::duration duration) { now += duration; }

    // Moves both positions to `pos` the way traffic does: a reply of that
    // many bytes arrives and is taken.
    void advanceTo(std::uint8_t pos) {
        Bytes reply{0x01, 0x03, static_cast<std::uint8_t>(pos - 5)};
        reply.resize(pos - 2U, 0x00);
        append(withCrc(reply));
        ASSERT_TRUE(buffer.takeReply());
        ASSERT_EQ(buffer.unreadCount(), 0U);
    }

    ReceiveBuffer buffer;
    FilterInputs filter{.targetAddress = 1};
    ReceiveBuffer::Clock::time_point now{};
};

TEST_F(ReceiveBufferTest, ReplyInTwoBatchesIsReadyAfterTheSecond) {
    append({kValueFrom1.begin(), kValueFrom1.begin() + 5});
    EXPECT_FALSE(buffer.replyReady());
    EXPECT_FALSE(buffer.takeReply());
    append({kValueFrom1.begin() + 5, kValueFrom1.end()});
    EXPECT_TRUE(buffer.replyReady());
    EXPECT_EQ(buffer.takeReply(), kValueFrom1);
    EXPECT_FALSE(buffer.replyReady());
    EXPECT_EQ(buffer.unreadCount(), 0U);
}

TEST_F(ReceiveBufferTest, StrayBytesTravelAsTheTailOfTheReply) {
    const Bytes batch = concat(kValueFrom1, {0x00, 0x42, 0x17});
    append(batch);
    EXPECT_EQ(buffer.takeReply(), batch);
}

TEST_F(ReceiveBufferTest, BytesArrivingBehindAReadyFrameJoinIt) {
    append(kValueFrom1);
    filter.targetAddress = 7;  // whatever the filter says now
    append({0x09, 0x03});
    EXPECT_EQ(buffer.takeReply(), concat(kValueFrom1, {0x09, 0x03}));
}

TEST_F(ReceiveBufferTest, ReplyAcrossTheEndOfTheRing) {
    advanceTo(251);
    append({kValueFrom1.begin(), kValueFrom1.begin() + 4});
    EXPECT_FALSE(buffer.replyReady());
    append({kValueFrom1.begin() + 4, kValueFrom1.end()});
    EXPECT_EQ(buffer.takeReply(), kValueFrom1);
}

TEST_F(ReceiveBufferTest, AaReplyIsReadyWithItsEighthByte) {
    append({kTemperature.begin(), kTemperature.end() - 1});
    EXPECT_FALSE(buffer.replyReady());
    append({0xAA});
    EXPECT_EQ(buffer.takeReply(), kTemperature);
}

TEST_F(ReceiveBufferTest, ExceptionReplyFromTheTarget) {
    const Bytes failed = withCrc({0x01, 0x83, 0x02});
    append(failed);
    EXPECT_EQ(buffer.takeReply(), failed);
}

TEST_F(ReceiveBufferTest, ReplyFromAnotherAddressIsNeverHandedOver) {
    filter.targetAddress = 5;
    append(kValueFrom9);
    EXPECT_FALSE(buffer.replyReady());
    // At most its last byte waits: alone, it could still begin a parity echo.
    EXPECT_LE(buffer.unreadCount(), 1U);
    // ... and it does not stand in the way of the target's reply.
    const Bytes fromTarget = withCrc({0x05, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00});
    append(fromTarget);
    EXPECT_EQ(buffer.takeReply(), fromTarget);
}

TEST_F(ReceiveBufferTest, AnyAddressWhileASearchRuns) {
    filter = {.targetAddress = 5, .searchState = 1};
    append(kValueFrom9);
    EXPECT_EQ(buffer.takeReply(), kValueFrom9);
}

TEST_F(ReceiveBufferTest, AnyAddressWhileABusPollIsPending) {
    filter = {.targetAddress = 5, .pending = RequestCode::PollBusValue};
    append(kValueFrom9);
    EXPECT_EQ(buffer.takeReply(), kValueFrom9);
}

TEST_F(ReceiveBufferTest, ParityWriteEchoFromAnotherAddressInSmallBatches) {
    filter.targetAddress = 5;
    const Bytes echo = withCrc({0x09, 0x10, 0x00, 0x02, 0x00, 0x03});
    for (const std::uint8_t byte : echo) {
        EXPECT_FALSE(buffer.replyReady());
        append({byte});
    }
    EXPECT_EQ(buffer.takeReply(), echo);
}

struct ResyncCase {
    const char* name;
    Bytes noise;
};

void PrintTo(const ResyncCase& c, std::ostream* os) {
    *os << c.name;
}

class Resynchronisation : public ReceiveBufferTest,
                          public testing::WithParamInterface<ResyncCase> {};

TEST_P(Resynchronisation, NoiseInFrontOfAReplyIsDropped) {
    append(concat(GetParam().noise, kValueFrom1));
    EXPECT_EQ(buffer.takeReply(), kValueFrom1);
}

TEST_P(Resynchronisation, NoiseAloneIsDroppedAndTheReplyFollowsLater) {
    append(GetParam().noise);
    EXPECT_FALSE(buffer.replyReady());
    append(kValueFrom1);
    EXPECT_EQ(buffer.takeReply(), kValueFrom1);
}

INSTANTIATE_TEST_SUITE_P(
    Noise, Resynchronisation,
    testing::Values(ResyncCase{"OneByte", {0x00}}, ResyncCase{"Several", {0xFF, 0x13, 0x00, 0x7E}},
                    ResyncCase{"BadCrcFrame", withBadCrc(kValueFrom1)},
                    ResyncCase{"OtherAddress", kValueFrom9},
                    ResyncCase{"BrokenAaFrame", {0xAA, 0x08, 0x0B, 0, 0, 0, 0, 0x00}},
                    ResyncCase{"AaLengthZero", {0xAA, 0x00, 0x00}}),
    test::caseName<ResyncCase>);

TEST_F(ReceiveBufferTest, FrameStillArrivingIsKeptBehindDroppedNoise) {
    append(concat({0x55, 0x00}, {kValueFrom1.begin(), kValueFrom1.begin() + 6}));
    EXPECT_EQ(buffer.unreadCount(), 6U);
    append({kValueFrom1.begin() + 6, kValueFrom1.end()});
    EXPECT_EQ(buffer.takeReply(), kValueFrom1);
}

TEST_F(ReceiveBufferTest, TakeWithoutReadyFlagLeavesEverything) {
    append({0x01, 0x03});
    EXPECT_FALSE(buffer.takeReply());
    EXPECT_EQ(buffer.unreadCount(), 2U);
}

// A reset discards a reply the worker has not taken yet: bytes that arrive
// after it are tested afresh, never handed over as its tail.
TEST_F(ReceiveBufferTest, ResetDiscardsAReadyReply) {
    append(kValueFrom1);
    buffer.reset();
    EXPECT_FALSE(buffer.replyReady());
    append({0x01, 0x03, 0x04});
    EXPECT_FALSE(buffer.takeReply());
    EXPECT_EQ(buffer.unreadCount(), 3U);
}

TEST_F(ReceiveBufferTest, ResetDiscardsAPartialFrame) {
    append({kValueFrom1.begin(), kValueFrom1.begin() + 5});
    buffer.reset();
    append(kValueFrom1);
    EXPECT_EQ(buffer.takeReply(), kValueFrom1);
}

// Noise that begins like the longest read reply from the target would wait
// for 255 bytes. Once the line has been quiet for longer than the frame gap
// it is abandoned, and the next reply is taken as it arrives.
TEST_F(ReceiveBufferTest, FrameThatStoppedArrivingIsAbandonedAfterTheGap) {
    const Bytes longReplyStart{0x01, 0x03, 0xFA, 0x00, 0x17};
    for (const auto& silence : {kShortestFrameGap + std::chrono::microseconds(1),
                                std::chrono::microseconds(std::chrono::seconds(5))}) {
        append(longReplyStart);
        quiet(silence);
        append(kValueFrom1);
        EXPECT_EQ(buffer.takeReply(), kValueFrom1);
    }
}

TEST_F(ReceiveBufferTest, FrameWithinTheGapIsKept) {
    append({kValueFrom1.begin(), kValueFrom1.begin() + 4});
    quiet(kShortestFrameGap);
    append({kValueFrom1.begin() + 4, kValueFrom1.end()});
    EXPECT_EQ(buffer.takeReply(), kValueFrom1);
}

// A slower line has a longer gap: 3.5 characters of 11 bits at 300 baud.
TEST_F(ReceiveBufferTest, GapFollowsTheLine) {
    buffer.setFrameGap(interFrameGap(300));
    append({kValueFrom1.begin(), kValueFrom1.begin() + 4});
    quiet(std::chrono::milliseconds(120));
    append({kValueFrom1.begin() + 4, kValueFrom1.end()});
    EXPECT_EQ(buffer.takeReply(), kValueFrom1);
    append({kValueFrom1.begin(), kValueFrom1.begin() + 4});
    quiet(std::chrono::milliseconds(130));
    append(kValueFrom1);
    EXPECT_EQ(buffer.takeReply(), kValueFrom1);
}

// Another instrument's frame is skipped whole, whether it arrives at once or
// in pieces, so the AA look-alike inside it (AA 04 00 AA) is never handed over.
TEST_F(ReceiveBufferTest, NothingInsideAnotherInstrumentsFrameIsHandedOver) {
    filter = {.targetAddress = 5};
    const Bytes foreign = withCrc({0x09, 0x03, 0x04, 0xAA, 0x04, 0x00, 0xAA});
    append(foreign);
    EXPECT_FALSE(buffer.replyReady());
    EXPECT_EQ(buffer.unreadCount(), 0U);
    for (std::size_t split = 1; split < foreign.size(); ++split) {
        append({foreign.begin(), foreign.begin() + static_cast<std::ptrdiff_t>(split)});
        append({foreign.begin() + static_cast<std::ptrdiff_t>(split), foreign.end()});
        EXPECT_FALSE(buffer.replyReady()) << "split after " << split;
        EXPECT_EQ(buffer.unreadCount(), 0U) << "split after " << split;
    }
}

// The ring keeps at most 255 unread bytes. When more arrive before the worker
// takes them, the oldest go, and the reply handed over starts with the first
// frame whose beginning survived.
TEST_F(ReceiveBufferTest, OverflowKeepsTheNewestBytesFromAFrameBoundary) {
    Bytes stream;
    for (int i = 0; i < 30; ++i) {
        stream = concat(stream, kValueFrom1);
    }
    ASSERT_EQ(stream.size(), 270U);
    append({stream.begin(), stream.begin() + 99});
    append({stream.begin() + 99, stream.begin() + 198});
    append({stream.begin() + 198, stream.end()});
    // 15 bytes overwritten: the first frame and 6 bytes of the second go,
    // then the rest of the second is dropped by the frame test.
    const std::optional<Bytes> reply = buffer.takeReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, Bytes(stream.begin() + 18, stream.end()));
}

TEST_F(ReceiveBufferTest, LongBatchOfNoiseIsDroppedWhole) {
    const Bytes noise(1000, 0x00);
    append(noise);
    EXPECT_LE(buffer.unreadCount(), 1U);
    append(kValueFrom1);
    EXPECT_EQ(buffer.takeReply(), kValueFrom1);
}

// The UI thread appends whole replies while the worker takes them: every byte
// sent arrives once, in order (run under ThreadSanitizer to check the locking).
TEST(ReceiveBufferThreads, AppendAndTakeFromTwoThreads) {
    ReceiveBuffer buffer;
    const FilterInputs filter{.targetAddress = 1};
    constexpr int kReplies = 3000;
    Bytes sent;
    for (int i = 0; i < kReplies; ++i) {
        const auto low = static_cast<std::uint8_t>(i);
        sent = concat(sent, withCrc({0x01, 0x03, 0x04, 0x00, 0x00, 0x00, low}));
    }

    std::atomic<bool> done{false};
    std::thread ui([&] {
        const std::size_t frame = sent.size() / kReplies;
        std::size_t offset = 0;
        std::size_t frames = 1;
        while (offset < sent.size()) {
            if (buffer.unreadCount() > 200) {
                std::this_thread::yield();
                continue;
            }
            const std::size_t count = std::min(frames * frame, sent.size() - offset);
            buffer.appendAndTest(sent.data() + offset, count, filter, {});
            offset += count;
            frames = frames % 3 + 1;
        }
        done = true;
    });
    Bytes received;
    for (;;) {
        const bool finished = done;
        if (const std::optional<Bytes> reply = buffer.takeReply()) {
            received = concat(received, *reply);
        } else if (finished) {
            break;
        } else {
            std::this_thread::yield();
        }
    }
    ui.join();
    EXPECT_EQ(received, sent);
}

}  // namespace
}  // namespace orvell
