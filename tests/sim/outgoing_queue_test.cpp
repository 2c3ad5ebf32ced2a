/*
 * Checks when queued transmissions fall due and how their bytes leave, with times passed in
 * instead of read from a clock. Each test follows the same cycle: push a transmission with its
 * start and character time, ask due() for the bytes to send now, then report them through
 * written(). Both progress and the start of the next transmission depend on that report.
 */
#include "sim/outgoing_queue.h"

#include <gtest/gtest.h>

namespace orvell::sim {
namespace {

using std::chrono::milliseconds;

const Clock::time_point kStart = Clock::time_point{} + milliseconds{100};
constexpr Clock::duration kUnpaced = Clock::duration::zero();

// Copies the span, since std::span has no operator== to compare it with Bytes.
Bytes asBytes(std::span<const std::uint8_t> span) {
    return {span.begin(), span.end()};
}

TEST(OutgoingQueue, UnpacedTransmissionGoesWholeAtItsStart) {
    OutgoingQueue queue;
    queue.push({1, 2, 3}, kStart, kUnpaced);
    EXPECT_EQ(queue.nextDue(), kStart);
    EXPECT_TRUE(queue.due(kStart - milliseconds{1}).empty());
    EXPECT_EQ(asBytes(queue.due(kStart)), (Bytes{1, 2, 3}));
    EXPECT_EQ(queue.written(3, kStart), (Bytes{1, 2, 3}));
    EXPECT_FALSE(queue.nextDue());
}

TEST(OutgoingQueue, PacedBytesGoOneCharacterTimeApart) {
    OutgoingQueue queue;
    const milliseconds character{1};
    queue.push({1, 2, 3, 4}, kStart, character);
    EXPECT_EQ(asBytes(queue.due(kStart)), (Bytes{1}));
    EXPECT_FALSE(queue.written(1, kStart));
    EXPECT_EQ(queue.nextDue(), kStart + character);
    // Late wake-ups catch up with every byte whose time has come.
    const auto later = kStart + milliseconds{2} + milliseconds{1} / 2;
    // At 2.5 ms bytes 2 and 3 are due (1 ms and 2 ms), byte 4 only at 3 ms. written() hands back
    // the whole transmission only with its last byte.
    EXPECT_EQ(asBytes(queue.due(later)), (Bytes{2, 3}));
    EXPECT_FALSE(queue.written(2, later));
    EXPECT_EQ(asBytes(queue.due(kStart + milliseconds{3})), (Bytes{4}));
    EXPECT_EQ(queue.written(1, kStart + milliseconds{3}), (Bytes{1, 2, 3, 4}));
}

TEST(OutgoingQueue, EarlierStartGoesFirstButNeverOvertakesOneUnderWay) {
    OutgoingQueue queue;
    queue.push({0xA}, kStart + milliseconds{50}, kUnpaced);
    queue.push({0xB}, kStart, kUnpaced);
    EXPECT_EQ(asBytes(queue.due(kStart)), (Bytes{0xB}));
    queue.written(1, kStart);

    // This goes ahead of 0xA, which waits for 50 ms. Once its first byte is written, 0xC must not
    // cut in, though its start has passed.
    queue.push({1, 2}, kStart, milliseconds{1});
    ASSERT_EQ(asBytes(queue.due(kStart)), (Bytes{1}));
    queue.written(1, kStart);
    queue.push({0xC}, kStart, kUnpaced);
    EXPECT_EQ(asBytes(queue.due(kStart + milliseconds{1})), (Bytes{2}));
}

TEST(OutgoingQueue, NextTransmissionStartsWhenTheLineIsFree) {
    OutgoingQueue queue;
    const milliseconds character{1};
    queue.push({1, 2}, kStart, character);
    queue.push({3, 4}, kStart, character);
    queue.written(1, kStart);
    // The last byte was due at 1 ms but is written at 5 ms, so the second transmission starts at 5
    // ms.
    const auto end = kStart + milliseconds{5};
    queue.written(1, end);
    EXPECT_EQ(queue.nextDue(), end);
    EXPECT_EQ(asBytes(queue.due(end)), (Bytes{3}));
}

}  // namespace
}  // namespace orvell::sim
