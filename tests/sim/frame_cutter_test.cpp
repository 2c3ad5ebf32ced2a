/*
 * Feeds timed byte arrivals to a FrameCutter and checks which frames come out, when, and whether
 * they count as complete. The table test replays each Case on a made-up clock, so nothing sleeps,
 * and collects frames from both feed and expire before comparing. The plain tests cover the
 * longest frame, the deadline, and requestLength, which tells a request's whole size from its
 * first bytes.
 */
#include "sim/frame_cutter.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvell::sim {
namespace {

using std::chrono::milliseconds;
// The fixture below is named FrameCutting too.
using Cutting = orvell::sim::FrameCutting;

// Arrivals 3 ms apart fall within the gap and join; arrivals 4 ms apart are cut, since a silence
// of exactly the gap is enough.
constexpr auto kGap = milliseconds{4};

// Bytes arriving at a moment, in ms from the start.
struct Arrival {
    int atMs;
    Bytes bytes;
};

struct Case {
    // Becomes part of the gtest name, so it must be unique in the table and free of spaces and
    // punctuation.
    const char* name;
    // Never empty, as the test takes the last arrival's time from back(), and in rising order of
    // time.
    std::vector<Arrival> arrivals;
    // Everything cut, including what the silence after the last arrival ends.
    std::vector<CutFrame> frames;
    Cutting cutting = Cutting::ByLengthAndSilence;
};

const Bytes kRead{5, 0x03, 0, 0, 0, 2, 0xC5, 0xCB};
// The byte count 2 at index 6 makes the whole frame 7 + 2 + 2 = 11 bytes, the last two in the
// CRC's place.
const Bytes kWrite{5, 0x10, 0, 3, 0, 1, 2, 0, 12, 0x00, 0x00};
// After 0xAA the second byte is the length of the whole frame, here 4.
const Bytes kQuery{0xAA, 0x04, 0x0B, 0xAA};

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class FrameCutting : public testing::TestWithParam<Case> {};

TEST_P(FrameCutting, CutsByLengthAndSilence) {
    const Case& c = GetParam();
    const Clock::time_point start{};
    FrameCutter cutter(c.cutting);
    std::vector<CutFrame> frames;
    for (const Arrival& arrival : c.arrivals) {
        for (CutFrame& frame :
             cutter.feed(arrival.bytes, start + milliseconds{arrival.atMs}, kGap)) {
            frames.push_back(std::move(frame));
        }
    }
    const auto last = start + milliseconds{c.arrivals.back().atMs};
    // One millisecond short of the gap nothing may end, whether or not bytes are pending.
    EXPECT_FALSE(cutter.expire(last + kGap - milliseconds{1}, kGap));
    // Gives nothing when feed has already cut everything, as in ReadInOnePiece; otherwise this is
    // the frame that the silence ends.
    if (auto frame = cutter.expire(last + kGap, kGap)) {
        frames.push_back(std::move(*frame));
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_FALSE(cutter.deadline(kGap)) << "nothing may stay pending after the silence";
}

// Silence marks a frame incomplete when its length is known and not reached: {5, 0x03, 0, 0} has 4
// of its 8 bytes. While the length is still unknown, as in {5, 0x10, 0, 3}, whose byte count has
// not come, silence ends the frame as a complete one.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameCutting,
    testing::Values(
        Case{"ReadInOnePiece", {{0, kRead}}, {{kRead}}},
        Case{"ReadInPiecesWithinTheGap",
             {{0, {5, 0x03}}, {3, {0, 0, 0}}, {6, {2, 0xC5, 0xCB}}},
             {{kRead}}},
        Case{"WriteByItsByteCount", {{0, kWrite}}, {{kWrite}}},
        Case{"BackToBackFramesInOneRead",
             {{0, joined({kRead, kQuery, kWrite})}},
             {{kRead}, {kQuery}, {kWrite}}},
        Case{"Slave0xAAReadIsAModbusFrame",
             {{0, {0xAA, 0x03, 0, 0, 0, 2, 1, 2}}},
             {{{0xAA, 0x03, 0, 0, 0, 2, 1, 2}}}},
        Case{"Slave0xAAWriteIsAModbusFrame",
             {{0, {0xAA, 0x10, 0, 3, 0, 1, 2, 0, 9, 1, 2}}},
             {{{0xAA, 0x10, 0, 3, 0, 1, 2, 0, 9, 1, 2}}}},
        Case{"PartialReadIsDroppedAtSilence", {{0, {5, 0x03, 0, 0}}}, {{{5, 0x03, 0, 0}, false}}},
        Case{"PartialReadIsDroppedWhenLateBytesCome",
             {{0, {5, 0x03, 0, 0}}, {10, kRead}},
             {{{5, 0x03, 0, 0}, false}, {kRead}}},
        Case{"WriteWithoutItsByteCountYetEndsAtSilence",
             {{0, {5, 0x10, 0, 3}}},
             {{{5, 0x10, 0, 3}}}},
        Case{"OtherFunctionEndsAtSilence",
             {{0, {5, 0x06, 0}}, {2, {3, 0, 1, 0xAA, 0xBB}}},
             {{{5, 0x06, 0, 3, 0, 1, 0xAA, 0xBB}}}},
        Case{"ASingleByteEndsAtSilence", {{0, {0x42}}}, {{{0x42}}}},
        Case{"AaFrameWithAnImpossibleLengthEndsAtSilence",
             {{0, {0xAA, 0x02, 0x0B, 0xAA}}},
             {{{0xAA, 0x02, 0x0B, 0xAA}}}},
        // Cut by silence alone, as many devices do.
        Case{"SilenceAloneTakesBackToBackFramesAsOne",
             {{0, joined({kQuery, kRead})}},
             {{joined({kQuery, kRead})}},
             Cutting::BySilenceAlone},
        Case{"SilenceAloneJoinsBytesWithinTheGap",
             {{0, kQuery}, {3, kRead}},
             {{joined({kQuery, kRead})}},
             Cutting::BySilenceAlone},
        Case{"SilenceAloneCutsAtTheGap",
             {{0, kQuery}, {4, kRead}},
             {{kQuery}, {kRead}},
             Cutting::BySilenceAlone},
        Case{"SilenceAloneTakesAPartialReadWhole",
             {{0, {5, 0x03, 0, 0}}},
             {{{5, 0x03, 0, 0}}},
             Cutting::BySilenceAlone}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

TEST(FrameCutter, GarbageOfUnknownLengthIsDroppedAtTheLongestFrame) {
    for (const Cutting cutting : {Cutting::ByLengthAndSilence, Cutting::BySilenceAlone}) {
        FrameCutter cutter(cutting);
        // No length can be told from 0x55 0x55, so only the cap of 256 bytes can cut this within
        // one feed, in either way of cutting.
        const Bytes garbage(300, 0x55);
        const auto frames = cutter.feed(garbage, Clock::time_point{}, kGap);
        ASSERT_EQ(frames.size(), 1U);
        EXPECT_EQ(frames[0], (CutFrame{Bytes(256, 0x55), false}));
        const auto rest = cutter.expire(Clock::time_point{} + kGap, kGap);
        ASSERT_TRUE(rest);
        // The 300 - 256 = 44 bytes past the cap start a new frame, which stays pending until the
        // gap.
        EXPECT_EQ(rest->bytes.size(), 44U);
    }
}

// A frame whose length is known still waits for the silence when cut by silence alone.
TEST(FrameCutter, SilenceAloneEndsAFrameOnlyAtTheGap) {
    FrameCutter cutter(Cutting::BySilenceAlone);
    const Clock::time_point at{};
    // Cut by length, the same 8 bytes would come out of this very feed.
    EXPECT_TRUE(cutter.feed(kRead, at, kGap).empty());
    EXPECT_EQ(cutter.deadline(kGap), at + kGap);
    EXPECT_EQ(cutter.expire(at + kGap, kGap), CutFrame{kRead});
}

TEST(FrameCutter, DeadlineIsOneGapAfterTheLastByte) {
    FrameCutter cutter;
    EXPECT_FALSE(cutter.deadline(kGap));
    // Not the start of the clock, so that a deadline counted from there (4 ms) would differ from
    // the right one (7 + 4 = 11 ms).
    const Clock::time_point at = Clock::time_point{} + milliseconds{7};
    cutter.feed(Bytes{5, 0x03}, at, kGap);
    EXPECT_EQ(cutter.deadline(kGap), at + kGap);
}

TEST(RequestLength, NeedsWhatTheFunctionTells) {
    EXPECT_EQ(requestLength(Bytes{5}), std::nullopt);
    EXPECT_EQ(requestLength(Bytes{5, 0x03}), 8U);
    // The byte count sits at index 6, so six bytes are one too few.
    EXPECT_EQ(requestLength(Bytes{5, 0x10, 0, 2, 0, 3}), std::nullopt);
    EXPECT_EQ(requestLength(Bytes{5, 0x10, 0, 2, 0, 3, 6}), 15U);
    // 7 + 255 + 2 = 264 is more than the longest frame of 256; requestLength reports it all the
    // same and does not clamp it.
    EXPECT_EQ(requestLength(Bytes{5, 0x10, 0, 2, 0, 3, 255}), 264U);
    EXPECT_EQ(requestLength(Bytes{0xAA, 0x04}), 4U);
    EXPECT_EQ(requestLength(Bytes{0xAA, 0x08}), 8U);
    // 3 is no possible length for a 0xAA frame, so this is a Modbus read sent to address 0xAA, 8
    // bytes long.
    EXPECT_EQ(requestLength(Bytes{0xAA, 0x03}), 8U);
    EXPECT_EQ(requestLength(Bytes{0xAA, 0x01}), std::nullopt);
    // 0x04 is a length only after 0xAA; for another address it is a function whose length is not
    // known.
    EXPECT_EQ(requestLength(Bytes{5, 0x04}), std::nullopt);
}

}  // namespace
}  // namespace orvell::sim
