/*
 * Checks when a buffer that imitates a serial adapter passes bytes on: at ticks a fixed period
 * apart, or at once when the period is zero. The tests push bytes with made-up moments, ask what
 * is handed over at later moments, and report how much of it was written. Nothing sleeps, since
 * the time is passed into each call that needs it. The ticks are counted from the clock's epoch,
 * so with a period of 16 ms they fall at 16, 32, 48 and so on.
 */
#include "sim/adapter_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvell::sim {
namespace {

using std::chrono::milliseconds;

// Bytes coming off the line, or the adapter asked what it has handed over, at a moment in ms.
struct Step {
    int atMs;
    Bytes bytes;
};

// One row of the table: all the pushes are made first, then the handovers are asked for in order
// of time.
struct Case {
    const char* name;
    milliseconds period;
    std::vector<Step> pushes;
    // What has been handed over at each moment, since the moment before.
    std::vector<Step> handovers;
};

class AdapterHandover : public testing::TestWithParam<Case> {};

TEST_P(AdapterHandover, HandsBytesOverAtItsTicks) {
    const Case& c = GetParam();
    // The clock's epoch, so `atMs` counts from a tick and the expected moments can be read
    // straight off the period.
    const Clock::time_point start{};
    AdapterBuffer adapter(c.period);
    for (const Step& push : c.pushes) {
        adapter.push(push.bytes, start + milliseconds{push.atMs});
    }
    for (const Step& handover : c.handovers) {
        const auto bytes = adapter.handedOver(start + milliseconds{handover.atMs});
        // The bytes are compared before `written` is called, because that call takes them out of
        // the buffer.
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), handover.bytes) << "at " << handover.atMs;
        // Reports all of them as written, so the next step sees just what became due since this
        // one.
        adapter.written(bytes.size());
    }
    EXPECT_FALSE(adapter.nextHandover()) << "everything handed over";
}

// A byte is due at the first tick strictly after it arrived. With 16 ms, bytes from 14 and 15 come
// out at 16, while the one from exactly 16 waits with the one from 17 until 32. Asking late, at
// 40, yields the bursts of ticks 16 and 32 joined.
INSTANTIATE_TEST_SUITE_P(
    Table, AdapterHandover,
    testing::Values(Case{"AtOnceWithoutAPeriod", milliseconds{0}, {{3, {1, 2}}}, {{3, {1, 2}}}},
                    Case{"HeldUntilTheNextTick",
                         milliseconds{16},
                         {{3, {1, 2}}},
                         {{3, {}}, {15, {}}, {16, {1, 2}}}},
                    Case{"TwoFramesInOneBurst",
                         milliseconds{16},
                         {{3, {1, 2}}, {10, {3, 4}}},
                         {{16, {1, 2, 3, 4}}}},
                    Case{"AFrameCutAtATickAndAByteRightOnItWaitsForTheNext",
                         milliseconds{16},
                         {{14, {1}}, {15, {2}}, {16, {3}}, {17, {4}}},
                         {{16, {1, 2}}, {31, {}}, {32, {3, 4}}}},
                    Case{"ALateAskTakesEveryBurstDue",
                         milliseconds{16},
                         {{1, {1}}, {20, {2}}},
                         {{40, {1, 2}}}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

TEST(AdapterBuffer, NextHandoverIsTheFirstTickWithBytesHeld) {
    AdapterBuffer adapter(milliseconds{16});
    EXPECT_FALSE(adapter.nextHandover());
    adapter.push(Bytes{1}, Clock::time_point{} + milliseconds{20});
    adapter.push(Bytes{2}, Clock::time_point{} + milliseconds{40});
    // The byte from 20 is due at 32 and the one from 40 at 48; the earlier tick is reported.
    EXPECT_EQ(adapter.nextHandover(), Clock::time_point{} + milliseconds{32});
}

// What the master's end did not take stays until written, or is lost when it takes no more;
// bytes still held are not.
TEST(AdapterBuffer, KeepsWhatWasNotWrittenAndDropsItWhenTheMasterTakesNoMore) {
    AdapterBuffer adapter(milliseconds{16});
    const Clock::time_point start{};
    adapter.push(Bytes{1, 2, 3}, start);
    // Three bytes are due at 16, but one is reported as written, which leaves 2 and 3 already
    // handed over.
    adapter.written(adapter.handedOver(start + milliseconds{16}).subspan(0, 1).size());
    adapter.push(Bytes{4}, start + milliseconds{17});
    // At 17 the next tick has not come, so byte 4 is still held and must not appear beside the
    // leftovers.
    const auto rest = adapter.handedOver(start + milliseconds{17});
    EXPECT_EQ(Bytes(rest.begin(), rest.end()), (Bytes{2, 3}));
    // Discards 2 and 3 but not byte 4, which comes out at tick 32 as if nothing had been lost.
    adapter.dropHandedOver();
    const auto later = adapter.handedOver(start + milliseconds{32});
    EXPECT_EQ(Bytes(later.begin(), later.end()), (Bytes{4}));
}

}  // namespace
}  // namespace orvell::sim
