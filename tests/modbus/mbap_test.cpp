/*
 * Checks the way from RTU frames to Modbus TCP frames and back. A request loses its CRC and gains
 * an MBAP header; arriving bytes are cut into frames by that header's length, and a cut frame
 * becomes an RTU frame with a fresh CRC. MbapExchange joins these steps: it queues requests, lets
 * one out at a time and matches replies by transaction id. The tests hand it the time as an
 * argument, so nothing here sleeps or opens a connection.
 */
#include "modbus/mbap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "modbus/crc.h"
#include "modbus/frames.h"
#include "modbus/mbap_exchange.h"
#include "tests/modbus/case_name.h"

namespace orvell {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::HasSubstr;

TEST(MbapRequest, CarriesTheRtuFramesAddressAndPduUnderTheTransactionId) {
    // 01 03 00 00 00 02 C4 0B: the primary value of address 1.
    EXPECT_EQ(mbapRequest(0x1234, primaryValueRequest(1)),
              (Bytes{0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x02}));
    // The MBAP length counts the unit address and the PDU: 1 + 1 + 2 + 2 + 1 + 6 = 13 for three
    // registers. The six header bytes in front of the address are not counted, hence 6 + 13 in
    // all.
    const std::uint16_t values[] = {0x0102, 0x0304, 0x0506};
    const std::optional<Frame> write = mbapRequest(0xFFFF, writeRequest(247, 0x0010, values));
    ASSERT_TRUE(write);
    EXPECT_EQ(Bytes(write->begin(), write->begin() + 7),
              (Bytes{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x0D, 247}));
    EXPECT_EQ(write->size(), 6U + 13U);
}

// The frame must end in its own CRC, which is how a query in the AA format is told from one that
// can travel over TCP.
TEST(MbapRequest, RefusesBytesThatAreNoRtuFrame) {
    Frame badCrc = primaryValueRequest(1);
    badCrc.back() ^= 0x01;
    EXPECT_FALSE(mbapRequest(1, compensationTemperatureQuery()));
    EXPECT_FALSE(mbapRequest(1, badCrc));
    EXPECT_FALSE(mbapRequest(1, Bytes{}));
    EXPECT_FALSE(mbapRequest(1, Bytes{0x01, 0x7E, 0x80}));  // an address and its CRC, no PDU
    // A PDU of 253 bytes is the most.
    const auto withPdu = [](std::size_t pduLength) {
        // An address and `pduLength` bytes with a matching CRC, so that length alone decides: 253
        // makes the longest RTU frame, 1 + 253 + 2 = 256 bytes.
        Frame frame(1 + pduLength, 0x01);
        const std::uint16_t crc = crc16(frame.data(), frame.size());
        frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        frame.push_back(static_cast<std::uint8_t>(crc >> 8));
        return frame;
    };
    EXPECT_TRUE(mbapRequest(1, withPdu(253)));
    EXPECT_FALSE(mbapRequest(1, withPdu(254)));
}

struct CutCase {
    const char* name;
    Bytes stream;
    MbapCut expected;
};

class MbapCutTest : public testing::TestWithParam<CutCase> {};

TEST_P(MbapCutTest, JudgesOnlyTheBytesThatArrived) {
    const CutCase& c = GetParam();
    // A copy of exactly the bytes, so that a read past them is a fault the sanitizer sees.
    const Bytes arrived = c.stream;
    // The expected fields are the kind, the bytes to take off the stream, the transaction id and
    // the offending protocol or length value, which is 0 for a whole frame.
    EXPECT_EQ(cutMbap(arrived), c.expected);
}

constexpr auto kWhole = MbapCut::Kind::Whole;
constexpr auto kIncomplete = MbapCut::Kind::Incomplete;
constexpr auto kWrongProtocol = MbapCut::Kind::WrongProtocol;
constexpr auto kWrongLength = MbapCut::Kind::WrongLength;

// A whole frame takes 6 + length bytes: length 2 takes 8 of the 10 bytes at hand and leaves 00 08
// for the next frame. Lengths from 2, a unit with a bare function, to 254 are accepted. The header
// is judged once its first six bytes are there, so a wrong protocol with only four bytes is still
// Incomplete. 01 00 must be read as 256, not as its low byte 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MbapCutTest,
    testing::Values(
        CutCase{"Nothing", {}, {}}, CutCase{"FiveHeaderBytes", {0x00, 0x01, 0x00, 0x00, 0x00}, {}},
        CutCase{"HeaderWithoutItsPdu", {0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83}, {}},
        CutCase{"ExceptionReply",
                {0x00, 0x07, 0x00, 0x00, 0x00, 0x03, 0x05, 0x83, 0x0B},
                {kWhole, 9, 7, 0}},
        CutCase{"FrameWithTheNextBehindIt",
                {0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x05, 0x83, 0x00, 0x08},
                {kWhole, 8, 7, 0}},
        CutCase{"LongestLength",
                [] {
                    Bytes b{0x00, 0x02, 0x00, 0x00, 0x00, 0xFE};
                    b.resize(6 + 254, 0x03);
                    return b;
                }(),
                {kWhole, 260, 2, 0}},
        CutCase{
            "WrongProtocolSeenBeforeTheLength", {0x00, 0x01, 0x00, 0x01}, {kIncomplete, 0, 0, 0}},
        CutCase{
            "WrongProtocol", {0x00, 0x01, 0x12, 0x34, 0x00, 0x03}, {kWrongProtocol, 0, 1, 0x1234}},
        CutCase{"LengthZero", {0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, {kWrongLength, 0, 1, 0}},
        CutCase{"LengthOfAUnitWithoutPdu",
                {0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
                {kWrongLength, 0, 1, 1}},
        CutCase{"LengthPastTheLongestPdu",
                {0x00, 0x01, 0x00, 0x00, 0x00, 0xFF},
                {kWrongLength, 0, 1, 255}},
        CutCase{"LengthHighByte", {0x00, 0x01, 0x00, 0x00, 0x01, 0x00}, {kWrongLength, 0, 1, 256}}),
    test::caseName<CutCase>);

TEST(MbapCut, NamesWhatIsWrong) {
    EXPECT_THAT(mbapProblemText({kWrongProtocol, 0, 1, 0x1234}),
                HasSubstr("protocol identifier 0x1234"));
    EXPECT_THAT(mbapProblemText({kWrongLength, 0, 1, 300}), HasSubstr("MBAP length is 300"));
    EXPECT_EQ(mbapProblemText({kWhole, 9, 1, 0}), "");
}

TEST(RtuFromMbap, GivesTheFrameWithItsCrc) {
    const Bytes mbap{0x00, 0x07, 0x00, 0x00, 0x00, 0x07, 0x05, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00};
    const Frame rtu = rtuFromMbap(mbap);
    EXPECT_EQ(Bytes(rtu.begin(), rtu.end() - 2), (Bytes{0x05, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00}));
    // A CRC run over a frame together with its own CRC, low byte first, comes to 0 when they
    // match.
    EXPECT_EQ(crc16(rtu.data(), rtu.size()), 0);
}

// A reply frame in MBAP form to transaction `transaction`: address 1, exception 0x0B.
Bytes replyTo(std::uint16_t transaction) {
    return {static_cast<std::uint8_t>(transaction >> 8),
            static_cast<std::uint8_t>(transaction & 0xFF),
            0x00,
            0x00,
            0x00,
            0x03,
            0x01,
            0x83,
            0x0B};
}

// `mbap` must hold a frame; the optional is dereferenced unchecked. The id is the first two bytes,
// high byte first.
std::uint16_t transactionOf(const std::optional<Frame>& mbap) {
    return static_cast<std::uint16_t>((*mbap)[0] << 8 | (*mbap)[1]);
}

class MbapExchangeTest : public testing::Test {
  protected:
    using Clock = MbapExchange::Clock;
    // How long an unanswered request holds back the next one.
    static constexpr std::chrono::milliseconds kHold{100};
    MbapExchange exchange{kHold};
    Clock::time_point start{};
};

// The first request goes out at 0 ms and blocks the second at 50 ms, with a wake time of 100 ms.
// Its reply frees the line at once, so the second leaves at 50 ms and is held until 150 ms. From
// then on there is nothing to wake for. Index 6 of an MBAP frame is the unit address.
TEST_F(MbapExchangeTest, SendsTheNextRequestOnlyOnceTheLastIsAnswered) {
    ASSERT_TRUE(exchange.write(primaryValueRequest(1)));
    ASSERT_TRUE(exchange.write(primaryValueRequest(2)));
    const std::optional<Frame> first = exchange.due(start);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[6], 1);
    EXPECT_FALSE(exchange.due(start + kHold / 2));
    EXPECT_EQ(exchange.wakeAt(start + kHold / 2), start + kHold);
    EXPECT_TRUE(exchange.reply(replyTo(transactionOf(first))));
    const std::optional<Frame> second = exchange.due(start + kHold / 2);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[6], 2);
    EXPECT_NE(transactionOf(second), transactionOf(first));
    EXPECT_EQ(exchange.wakeAt(start + kHold / 2), start + kHold * 3 / 2);
    EXPECT_FALSE(exchange.wakeAt(start + kHold * 3 / 2));
}

// The hold ends exactly at 100 ms: at 99 ms the second request still waits. Once it is out, only
// its own transaction id is accepted, and taking the reply uses that id up, so a repeat counts as
// late too.
TEST_F(MbapExchangeTest, ALateReplyIsDroppedAndCountedNeverTakenForTheNext) {
    exchange.write(primaryValueRequest(1));
    exchange.write(primaryValueRequest(2));
    const std::optional<Frame> first = exchange.due(start);
    EXPECT_FALSE(exchange.due(start + kHold - std::chrono::milliseconds(1)));
    const std::optional<Frame> second = exchange.due(start + kHold);
    ASSERT_TRUE(second);
    EXPECT_FALSE(exchange.reply(replyTo(transactionOf(first))));
    EXPECT_EQ(exchange.lateReplies(), 1U);
    const std::optional<Frame> taken = exchange.reply(replyTo(transactionOf(second)));
    ASSERT_TRUE(taken);
    // The reply comes back in RTU form, where index 1 is the function, here 0x83.
    EXPECT_EQ((*taken)[1], 0x83);
    // The same reply again answers nothing.
    EXPECT_FALSE(exchange.reply(replyTo(transactionOf(second))));
    EXPECT_EQ(exchange.lateReplies(), 2U);
}

// No due() call follows the sending, so the request is still the awaited one and its reply is
// taken without being counted as late.
TEST_F(MbapExchangeTest, TakesTheReplyOfTheLastRequestAfterItsHoldWhenNoOtherWasSent) {
    exchange.write(primaryValueRequest(1));
    const std::optional<Frame> first = exchange.due(start);
    EXPECT_TRUE(exchange.reply(replyTo(transactionOf(first))));
    EXPECT_EQ(exchange.lateReplies(), 0U);
}

TEST_F(MbapExchangeTest, QueuesNothingThatCannotTravel) {
    EXPECT_FALSE(exchange.write(compensationTemperatureQuery()));
    EXPECT_FALSE(exchange.due(start));
}

// Each reply frees the line, so all sends can happen at `start`. The ids count from 1 through
// 65535, then 0, which makes 65536 of them; send 65537 gets id 1 again.
TEST_F(MbapExchangeTest, TransactionIdsWrapAround) {
    std::uint16_t last = 0;
    for (int i = 0; i < 65537; ++i) {
        exchange.write(primaryValueRequest(1));
        const std::optional<Frame> sent = exchange.due(start);
        ASSERT_TRUE(sent);
        ASSERT_TRUE(exchange.reply(replyTo(transactionOf(sent))));
        last = transactionOf(sent);
    }
    EXPECT_EQ(last, 1);
}

}  // namespace
}  // namespace orvell
