#include "sim/mbap_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvell::sim {
namespace {

// Transaction 0x1234 to unit 5: read two registers from 0.
const Bytes kRead = {0x12, 0x34, 0, 0, 0, 6, 5, 0x03, 0, 0, 0, 2};
const MbapFrame kReadFrame{0x1234, 5, {0x03, 0, 0, 0, 2}};

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(MbapStream, AFrameCutAnywhereIsTakenWholeOnceItsLastByteIsIn) {
    for (std::size_t split = 0; split <= kRead.size(); ++split) {
        MbapCutter cutter;
        const auto first = cutter.feed(std::span(kRead).first(split));
        const auto second = cutter.feed(std::span(kRead).subspan(split));
        EXPECT_EQ(first.frames.size() + second.frames.size(), 1U) << "split at " << split;
        const auto& frames = split == kRead.size() ? first.frames : second.frames;
        ASSERT_EQ(frames.size(), 1U) << "split at " << split;
        EXPECT_EQ(frames.front(), kReadFrame);
        EXPECT_FALSE(first.lost || second.lost);
    }
}

TEST(MbapStream, ByteByByteAndSeveralAtOnce) {
    const Bytes second = {0, 7, 0, 0, 0, 2, 9, 0x11};
    MbapCutter cutter;
    std::vector<MbapFrame> frames;
    for (const std::uint8_t byte : joined({kRead, second})) {
        for (MbapFrame& frame : cutter.feed(std::span(&byte, 1)).frames) {
            frames.push_back(std::move(frame));
        }
    }
    const std::vector<MbapFrame> expected{kReadFrame, {7, 9, {0x11}}};
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(MbapCutter{}.feed(joined({kRead, second})).frames, expected);
}

// A frame whose protocol identifier is not Modbus is passed over; its length still tells
// where the next begins.
TEST(MbapStream, AWrongProtocolIsPassedOverAndTheNextFrameKept) {
    const Bytes foreign = {0, 1, 0, 1, 0, 3, 5, 0x03, 0};
    MbapCutter cutter;
    const auto cut = cutter.feed(joined({foreign, kRead}));
    EXPECT_EQ(cut.wrongProtocol, 1U);
    EXPECT_EQ(cut.frames, std::vector<MbapFrame>{kReadFrame});
    EXPECT_FALSE(cut.lost);
}

struct BadLength {
    const char* name;
    std::uint8_t high;
    std::uint8_t low;
};

class MbapLengths : public testing::TestWithParam<BadLength> {};

// A length no frame has: nothing after it can be found, and nothing is read past the header.
TEST_P(MbapLengths, LoseTheStream) {
    MbapCutter cutter;
    const Bytes header = {0, 1, 0, 0, GetParam().high, GetParam().low, 5};
    const auto cut = cutter.feed(header);
    EXPECT_TRUE(cut.lost);
    EXPECT_TRUE(cut.frames.empty());
    EXPECT_TRUE(cutter.feed(kRead).lost);
}

INSTANTIATE_TEST_SUITE_P(Table, MbapLengths,
                         testing::Values(BadLength{"Zero", 0, 0}, BadLength{"UnitAlone", 0, 1},
                                         BadLength{"OneTooLong", 0, 255},
                                         BadLength{"Huge", 0xFF, 0xFF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MbapStream, TheLongestAndShortestFramesPass) {
    Bytes longest = {0, 1, 0, 0, 0, 254, 5, 0x10};
    longest.resize(6 + 254, 0xAB);
    const Bytes shortest = {0, 2, 0, 0, 0, 2, 5, 0x11};
    const auto cut = MbapCutter{}.feed(joined({longest, shortest}));
    ASSERT_EQ(cut.frames.size(), 2U);
    EXPECT_EQ(cut.frames[0].pdu.size(), 253U);
    EXPECT_EQ(cut.frames[1].pdu, Bytes{0x11});
}

TEST(MbapStream, AReplyIsWrittenWithItsLength) {
    EXPECT_EQ(mbapBytes({0xBEEF, 7, {0x83, 0x0B}}), (Bytes{0xBE, 0xEF, 0, 0, 0, 3, 7, 0x83, 0x0B}));
    EXPECT_EQ(MbapCutter{}.feed(mbapBytes(kReadFrame)).frames, std::vector<MbapFrame>{kReadFrame});
}

}  // namespace
}  // namespace orvell::sim
