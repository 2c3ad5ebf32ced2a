#include "sim/mbtcp_gateway.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/sim/frames.h"

namespace orvell::sim {

void PrintTo(const GatewayReply& reply, std::ostream* os) {
    *os << "client " << reply.client << ", " << testing::PrintToString(reply.bytes);
}

namespace {

using namespace std::chrono_literals;
using test::withCrc;

constexpr auto kCharacter = 1ms;
constexpr auto kGap = 4ms;
constexpr auto kTimeout = 100ms;
const Clock::time_point kStart = Clock::time_point{} + 1h;
constexpr int kClient = 3;

// The Modbus TCP frame of this PDU.
Bytes mbap(std::uint16_t transaction, std::uint8_t unit, const Bytes& pdu) {
    Bytes rtu{unit};
    rtu.insert(rtu.end(), pdu.begin(), pdu.end());
    appendCrc(rtu);
    return mbapReply(transaction, rtu);
}

const Bytes kReadPdu = {0x03, 0, 0, 0, 1};
const Bytes kReadOn5 = withCrc({5, 0x03, 0, 0, 0, 1});
const Bytes kReplyOf5 = withCrc({5, 0x03, 2, 0x12, 0x34});

class Gateway : public testing::Test {
  protected:
    explicit Gateway(GatewayBehaviour behaviour = {.responseTimeout = kTimeout})
        : gateway_(behaviour, kCharacter, kGap) {
        gateway_.connected(kClient);
    }

    void request(std::uint16_t transaction, std::uint8_t unit, const Bytes& pdu,
                 int client = kClient) {
        ASSERT_TRUE(gateway_.fromClient(client, mbap(transaction, unit, pdu), now_));
    }
    // Lets time pass to `when`, stepping wherever the gateway has something due, and collects
    // what went on the line and the replies that fell due.
    void runUntil(Clock::time_point when) {
        for (;;) {
            const auto due = gateway_.nextDue();
            now_ = due && *due <= when ? std::max(now_, *due) : when;
            if (auto frame = gateway_.step(now_)) {
                onLine_.push_back({now_, std::move(*frame)});
            }
            for (GatewayReply& reply : gateway_.takeReplies(now_)) {
                replies_.push_back(std::move(reply));
            }
            const auto next = gateway_.nextDue();
            if (now_ >= when && (!next || *next > when)) {
                return;
            }
        }
    }
    // The reply goes out on the line byte by byte, one character time apart, from `start`.
    void replyOnLine(const Bytes& reply, Clock::time_point start) {
        runUntil(start);
        for (std::size_t i = 0; i < reply.size(); ++i) {
            runUntil(start + kCharacter * static_cast<int>(i));
            gateway_.heard(std::span(&reply[i], 1), now_);
        }
    }

    struct OnLine {
        Clock::time_point at;
        Bytes frame;
    };
    MbtcpGateway gateway_;
    Clock::time_point now_ = kStart;
    std::vector<OnLine> onLine_;
    std::vector<GatewayReply> replies_;
};

TEST_F(Gateway, SendsTheRequestAsRtuAndTheReplyBackWithItsTransactionId) {
    request(0x4242, 5, kReadPdu);
    runUntil(kStart + 7ms);
    EXPECT_TRUE(onLine_.empty()) << "eight bytes take eight character times";
    runUntil(kStart + 8ms);
    ASSERT_EQ(onLine_.size(), 1U);
    EXPECT_EQ(onLine_[0].frame, kReadOn5);

    replyOnLine(kReplyOf5, kStart + 10ms);
    runUntil(kStart + 10ms + 6ms);
    EXPECT_TRUE(replies_.empty()) << "seven bytes are in at 17 ms";
    runUntil(kStart + 17ms);
    ASSERT_EQ(replies_.size(), 1U);
    EXPECT_EQ(replies_[0].client, kClient);
    EXPECT_EQ(replies_[0].bytes, mbap(0x4242, 5, {0x03, 2, 0x12, 0x34}));
    EXPECT_EQ(gateway_.tally().timedOut, 0U);
}

// The echo of an address change comes from the new address; the client hears it as the
// answer of the unit it asked.
TEST_F(Gateway, AnswersWithTheUnitAskedWhateverAddressTheReplyCameFrom) {
    request(3, 5, {0x10, 0, 3, 0, 1, 2, 0, 6});
    replyOnLine(withCrc({6, 0x10, 0, 3, 0, 1}), kStart + 11ms);
    runUntil(kStart + 30ms);
    ASSERT_EQ(replies_.size(), 1U);
    EXPECT_EQ(replies_[0].bytes, mbap(3, 5, {0x10, 0, 3, 0, 1}));
}

TEST_F(Gateway, AnswersExceptionElevenItselfAtItsTimeOut) {
    request(77, 9, kReadPdu);
    runUntil(kStart + 8ms + kTimeout - 1ms);
    EXPECT_TRUE(replies_.empty());
    runUntil(kStart + 8ms + kTimeout);
    ASSERT_EQ(replies_.size(), 1U);
    EXPECT_EQ(replies_[0].bytes, mbap(77, 9, {0x83, 0x0B}));
    EXPECT_EQ(gateway_.tally().timedOut, 1U);
}

// A reply whose CRC fails is no reply: the gateway waits on, and a right one within its
// time-out still counts.
TEST_F(Gateway, PassesOverAReplyWithAWrongCrc) {
    request(1, 5, kReadPdu);
    Bytes garbled = kReplyOf5;
    garbled.back() ^= 0xFF;
    replyOnLine(garbled, kStart + 9ms);
    runUntil(kStart + 40ms);
    EXPECT_TRUE(replies_.empty());
    replyOnLine(kReplyOf5, kStart + 50ms);
    runUntil(kStart + 60ms);
    ASSERT_EQ(replies_.size(), 1U);
    EXPECT_EQ(replies_[0].bytes, mbap(1, 5, {0x03, 2, 0x12, 0x34}));
}

// A reply whose length its function does not tell (here Report Server ID) ends at silence.
TEST_F(Gateway, EndsAReplyOfUnknownLengthAtSilence) {
    request(2, 5, {0x11});
    const Bytes reply = withCrc({5, 0x11, 2, 0xAA, 0xFF});
    replyOnLine(reply, kStart + 5ms);
    const auto lastIn = kStart + 5ms + kCharacter * static_cast<int>(reply.size());
    runUntil(lastIn + kGap - 1ms);
    EXPECT_TRUE(replies_.empty());
    runUntil(lastIn + kGap);
    ASSERT_EQ(replies_.size(), 1U);
    EXPECT_EQ(replies_[0].bytes, mbap(2, 5, {0x11, 2, 0xAA, 0xFF}));
}

TEST_F(Gateway, AnswersExceptionTenWhileItsLineIsUnavailable) {
    gateway_.setLineAvailable(false);
    request(5, 5, kReadPdu);
    runUntil(kStart);
    ASSERT_EQ(replies_.size(), 1U);
    EXPECT_EQ(replies_[0].bytes, mbap(5, 5, {0x83, 0x0A}));
    EXPECT_TRUE(onLine_.empty());

    gateway_.setLineAvailable(true);
    request(6, 5, kReadPdu);
    runUntil(kStart + 8ms);
    EXPECT_EQ(onLine_.size(), 1U);
}

// Requests queue for the line: the next goes out only once the reply to the one before is in
// and the line has been silent for a frame gap. Two from one client without waiting for the
// reply are overlapping.
TEST_F(Gateway, QueuesRequestsOneAfterAnotherOnTheLine) {
    request(10, 5, kReadPdu);
    request(11, 6, kReadPdu);
    EXPECT_EQ(gateway_.tally().overlapping, 1U);
    replyOnLine(kReplyOf5, kStart + 8ms);
    const auto replyIn = kStart + 8ms + kCharacter * static_cast<int>(kReplyOf5.size());
    runUntil(replyIn + kGap + 8ms - 1ms);
    ASSERT_EQ(onLine_.size(), 1U);
    runUntil(replyIn + kGap + 8ms);
    ASSERT_EQ(onLine_.size(), 2U);
    EXPECT_EQ(onLine_[1].frame, withCrc({6, 0x03, 0, 0, 0, 1}));
    runUntil(replyIn + kGap + 8ms + kTimeout);
    ASSERT_EQ(replies_.size(), 2U);
    EXPECT_EQ(replies_[1].bytes, mbap(11, 6, {0x83, 0x0B}));
}

class SingleRequestGateway : public Gateway {
  protected:
    SingleRequestGateway() : Gateway({.responseTimeout = kTimeout, .queues = false}) {}
};

TEST_F(SingleRequestGateway, DropsARequestThatComesWhileOneIsOnItsWay) {
    request(10, 5, kReadPdu);
    request(11, 5, kReadPdu);
    runUntil(kStart + 8ms + kTimeout + kGap + 8ms);
    ASSERT_EQ(onLine_.size(), 1U);
    ASSERT_EQ(replies_.size(), 1U);
    EXPECT_EQ(replies_[0].bytes, mbap(10, 5, {0x83, 0x0B}));
    EXPECT_EQ(gateway_.tally().dropped, 1U);
}

TEST_F(Gateway, SendsABroadcastAndAnswersNothing) {
    request(20, 0, {0x10, 0, 2, 0, 1, 2, 0, 1});
    request(21, 5, kReadPdu);
    EXPECT_EQ(gateway_.tally().overlapping, 0U) << "a broadcast awaits no reply";
    runUntil(kStart + 1s);
    ASSERT_EQ(onLine_.size(), 2U);
    EXPECT_EQ(onLine_[0].frame[0], 0);
    ASSERT_EQ(replies_.size(), 1U);
    EXPECT_EQ(replies_[0].bytes, mbap(21, 5, {0x83, 0x0B}));
}

class SlowFirstReply : public Gateway {
  protected:
    SlowFirstReply() : Gateway({.responseTimeout = kTimeout, .firstReplyDelay = 300ms}) {}
};

// The first reply to a connection is late; the replies after it keep their order behind it.
TEST_F(SlowFirstReply, HoldsTheFirstReplyAndThoseBehindIt) {
    request(1, 5, kReadPdu);
    request(2, 5, kReadPdu);
    replyOnLine(kReplyOf5, kStart + 8ms);
    runUntil(kStart + 200ms);
    EXPECT_TRUE(replies_.empty());
    runUntil(kStart + 17ms + 300ms);
    ASSERT_EQ(replies_.size(), 2U);
    EXPECT_EQ(replies_[0].bytes, mbap(1, 5, {0x03, 2, 0x12, 0x34}));
    EXPECT_EQ(replies_[1].bytes, mbap(2, 5, {0x83, 0x0B}));

    request(3, 5, kReadPdu);
    runUntil(now_ + 8ms + kTimeout);
    ASSERT_EQ(replies_.size(), 3U) << "only the first reply is slow";
}

TEST_F(Gateway, ForgetsAClientThatLeft) {
    constexpr int kOther = 4;
    gateway_.connected(kOther);
    request(1, 5, kReadPdu, kOther);
    request(2, 6, kReadPdu, kOther);
    request(3, 7, kReadPdu);
    runUntil(kStart + 1ms);
    gateway_.disconnected(kOther);
    runUntil(kStart + 1s);
    ASSERT_EQ(onLine_.size(), 2U) << "the request on the line goes on; its queued one goes";
    EXPECT_EQ(onLine_[1].frame[0], 7);
    ASSERT_EQ(replies_.size(), 1U);
    EXPECT_EQ(replies_[0].client, kClient);
}

TEST_F(Gateway, GivesUpAStreamItCannotFollow) {
    EXPECT_FALSE(gateway_.fromClient(kClient, Bytes{0, 1, 0, 9, 0, 2, 5, 0x03}, now_));
    EXPECT_EQ(gateway_.tally().wrongProtocol, 1U);
    constexpr int kOther = 4;
    gateway_.connected(kOther);
    EXPECT_FALSE(gateway_.fromClient(kOther, Bytes{0, 1, 0, 0, 0, 0, 5}, now_));
    EXPECT_EQ(gateway_.tally().wrongProtocol, 1U);
    runUntil(kStart + 1s);
    EXPECT_TRUE(onLine_.empty());
    EXPECT_EQ(gateway_.tally().requests, 0U);
}

}  // namespace
}  // namespace orvell::sim
