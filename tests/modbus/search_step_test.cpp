/*
 * Exercises one step of the search for an instrument: searchStep takes the address just probed and
 * the reply, or nothing on silence, and gives the address found, the next address with its
 * request, the progress and whether the search ends. Replies are built in memory and, apart from
 * the two cut short, carry a correct CRC, so a refusal comes from the content and not from the
 * checksum. Parameterised suites cover what counts as found and how the search advances; plain
 * tests cover its first request and its end.
 */
#include "modbus/search_step.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/modbus/case_name.h"
#include "tests/modbus/reply_bytes.h"

namespace orvell {
namespace {

using test::Bytes;
using test::withCrc;

// Address, function 0x03, the byte count, that many zero bytes and the CRC: 3 + 4 + 2 = 9 bytes by
// default.
Bytes valueReply(std::uint8_t address, std::uint8_t byteCount = 4) {
    Bytes reply{address, 0x03, byteCount};
    reply.resize(3 + std::size_t{byteCount}, 0x00);
    return withCrc(reply);
}

SearchStep step(std::uint16_t probe, const std::optional<Bytes>& reply) {
    if (!reply) {
        return searchStep(probe, std::nullopt);
    }
    return searchStep(probe, std::span<const std::uint8_t>(*reply));
}

TEST(SearchStart, FirstProbeReadsThePrimaryValueOfAddress1) {
    // Address 1, function 3, first register 0, two registers, then the CRC written out, so that
    // this check does not lean on crc16.
    EXPECT_EQ(firstSearchProbe(), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
}

struct RecordCase {
    const char* name;
    std::uint16_t probe;
    std::optional<Bytes> reply;
    std::optional<std::uint8_t> found;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(SearchRecord, RecordsOnlyAnAnswerToTheProbe) {
    const RecordCase& c = GetParam();
    EXPECT_EQ(step(c.probe, c.reply).found, c.found);
}

// ByteCountTwo is consistent in itself but carries one register where the probe asks for two. The
// exception replies have 0x83, the request's function 0x03 with the high bit set.
INSTANTIATE_TEST_SUITE_P(
    Replies, SearchRecord,
    testing::Values(
        RecordCase{"Answer", 5, valueReply(5), 5},
        RecordCase{"AnswerFromLastAddress", 247, valueReply(247), 247},
        RecordCase{"NoReply", 5, std::nullopt, std::nullopt},
        RecordCase{"EmptyReply", 5, Bytes{}, std::nullopt},
        RecordCase{"TwoBytes", 5, Bytes{0x05, 0x03}, std::nullopt},
        RecordCase{"LateAnswerOfPreviousAddress", 6, valueReply(5), std::nullopt},
        RecordCase{"ByteCountTwo", 5, valueReply(5, 2), std::nullopt},
        RecordCase{"ExceptionReply", 5, withCrc({0x05, 0x83, 0x02}), std::nullopt},
        // A gateway's own answers for a unit it cannot reach: absence.
        RecordCase{"GatewayPathUnavailable", 5, withCrc({0x05, 0x83, 0x0A}), std::nullopt},
        RecordCase{"GatewayTargetFailedToRespond", 5, withCrc({0x05, 0x83, 0x0B}), std::nullopt}),
    test::caseName<RecordCase>);

// Progress counts the next address, not the one examined: after 245 it is 246 / 247 * 100 = 99.6,
// shown as 99.
struct ProgressCase {
    std::uint16_t probe;
    std::uint16_t nextProbe;
    int progress;
};

class SearchProgress : public testing::TestWithParam<ProgressCase> {};

TEST_P(SearchProgress, ProbesTheNextAddress) {
    const auto [probe, nextProbe, progress] = GetParam();
    const SearchStep s = step(probe, std::nullopt);
    EXPECT_FALSE(s.ends);
    EXPECT_EQ(s.nextProbe, nextProbe);
    EXPECT_EQ(s.progress, progress);
    EXPECT_EQ(s.send, primaryValueRequest(static_cast<std::uint8_t>(nextProbe)));
}

// The bar shows the integer part of next / 247 * 100.
INSTANTIATE_TEST_SUITE_P(Steps, SearchProgress,
                         testing::Values(ProgressCase{1, 2, 0}, ProgressCase{2, 3, 1},
                                         ProgressCase{123, 124, 50}, ProgressCase{245, 246, 99},
                                         ProgressCase{246, 247, 100}));

TEST(SearchEnd, ExaminingAddress247EndsTheSearch) {
    // The search ends with the range and not with an answer: with a reply or without, the next
    // probe goes back to 1.
    const SearchStep expected{.found = 247, .nextProbe = 1, .progress = 100, .ends = true};
    EXPECT_EQ(step(247, valueReply(247)), expected);
    EXPECT_EQ(step(247, std::nullopt), (SearchStep{.nextProbe = 1, .progress = 100, .ends = true}));
}

TEST(SearchEnd, ProbeAddressBeyondTheRangeAlsoEnds) {
    EXPECT_TRUE(step(300, std::nullopt).ends);
    EXPECT_FALSE(step(300, valueReply(44)).found);  // 300 is not 44 (300 mod 256)
}

}  // namespace
}  // namespace orvell
