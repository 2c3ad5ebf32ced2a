// The serial port class on a Modbus TCP gateway ("mbtcp://"), the gateway's
// side played by the test on a socket of its own: RTU frames written leave in
// MBAP form one at a time, replies arrive as RTU frames, and a reply that does
// not answer the request outstanding is never taken for it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm_steps.h"
#include "loopback_gateways.h"
#include "modbus/crc.h"
#include "modbus/frames.h"
#include "serial/cn_comm.h"
#include "tests/modbus/reply_bytes.h"
#include "wait_until.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using orvell::test::withCrc;
using testing::HasSubstr;

// The primary value of address 5 in RTU and MBAP form (transaction id left to fill).
const Bytes kRead = orvell::primaryValueRequest(5);
const Bytes kReadPdu{0x05, 0x03, 0x00, 0x00, 0x00, 0x02};
// Its reply: the float 100.0.
const Bytes kReplyPdu{0x05, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00};

Bytes mbap(std::uint16_t transaction, const Bytes& unitAndPdu, std::uint16_t protocol = 0) {
    Bytes frame{static_cast<std::uint8_t>(transaction >> 8),
                static_cast<std::uint8_t>(transaction & 0xFF),
                static_cast<std::uint8_t>(protocol >> 8),
                static_cast<std::uint8_t>(protocol & 0xFF),
                0x00,
                static_cast<std::uint8_t>(unitAndPdu.size())};
    frame.insert(frame.end(), unitAndPdu.begin(), unitAndPdu.end());
    return frame;
}

std::uint16_t transactionOf(const Bytes& frame) {
    return static_cast<std::uint16_t>(frame.at(0) << 8 | frame.at(1));
}

void send(const LoopbackSocket& connection, const Bytes& bytes) {
    ASSERT_TRUE(sendAll(connection, bytes));
}

class RecordingObserver : public CnComm::WireObserver {
  public:
    void sent(std::span<const std::uint8_t> bytes) override { add(sent_, bytes); }
    void received(std::span<const std::uint8_t> bytes) override { add(received_, bytes); }
    void told(const std::string& what) override {
        std::lock_guard guard(lock_);
        told_.push_back(what);
    }
    std::vector<Bytes> sentFrames() const { return copy(sent_); }
    std::vector<Bytes> receivedFrames() const { return copy(received_); }
    std::vector<std::string> notes() const {
        std::lock_guard guard(lock_);
        return told_;
    }

  private:
    void add(std::vector<Bytes>& to, std::span<const std::uint8_t> bytes) {
        std::lock_guard guard(lock_);
        to.emplace_back(bytes.begin(), bytes.end());
    }
    std::vector<Bytes> copy(const std::vector<Bytes>& frames) const {
        std::lock_guard guard(lock_);
        return frames;
    }
    mutable std::mutex lock_;
    std::vector<Bytes> sent_;
    std::vector<Bytes> received_;
    std::vector<std::string> told_;
};

class ModbusTcpComm : public testing::Test {
  protected:
    void SetUp() override {
        comm.SetWireObserver(observer);
        const std::string entry = gateway.entry();
        comm.SetPortName("mb" + entry);  // tcp://127.0.0.1:PORT -> mbtcp://...
        ASSERT_TRUE(comm.Open() && comm.Setup() && comm.BeginThread()) << comm.LastError();
        connection = gateway.accept();
        ASSERT_TRUE(connection.valid());
    }

    // The next request the gateway receives, checked to carry `pdu`.
    Bytes nextRequest(const Bytes& unitAndPdu) {
        const Bytes request = receive(connection, 6 + unitAndPdu.size());
        EXPECT_EQ(request, mbap(transactionOf(request), unitAndPdu));
        return request;
    }

    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
    LiveGateway gateway;
    CnComm comm;
    LoopbackSocket connection;
};

TEST_F(ModbusTcpComm, RequestLeavesInMbapFormAndItsReplyArrivesAsOneRtuFrame) {
    EXPECT_TRUE(comm.IsModbusTcp());
    EXPECT_TRUE(comm.IsGateway());
    EXPECT_FALSE(comm.CarriesAaQuery());

    comm.Write(kRead.data(), kRead.size());
    const Bytes request = nextRequest(kReadPdu);

    // Split by the network, it still arrives as one frame, in one arrival.
    const Bytes reply = mbap(transactionOf(request), kReplyPdu);
    send(connection, Bytes(reply.begin(), reply.begin() + 4));
    std::this_thread::sleep_for(20ms);
    send(connection, Bytes(reply.begin() + 4, reply.end()));
    ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() > 0; }));
    Bytes arrived(64);
    const CnComm::Arrival arrival = comm.ReadArrival(arrived.data(), arrived.size());
    arrived.resize(arrival.count);
    EXPECT_EQ(arrived, withCrc(kReplyPdu));
    EXPECT_EQ(comm.GetQueueCount(), 0U);

    EXPECT_EQ(observer->sentFrames(), std::vector<Bytes>{request});
    EXPECT_EQ(observer->receivedFrames(), std::vector<Bytes>{reply});
}

TEST_F(ModbusTcpComm, EachRequestHasItsOwnTransactionId) {
    comm.Write(kRead.data(), kRead.size());
    const Bytes first = nextRequest(kReadPdu);
    send(connection, mbap(transactionOf(first), kReplyPdu));
    ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() > 0; }));
    comm.Write(kRead.data(), kRead.size());
    const Bytes second = nextRequest(kReadPdu);
    EXPECT_NE(transactionOf(second), transactionOf(first));
}

// A request written while the last is unanswered waits: the gateway never has two.
TEST_F(ModbusTcpComm, ASecondRequestWaitsUntilTheFirstIsAnswered) {
    comm.SetRequestHold(60s);
    const Bytes other = orvell::primaryValueRequest(6);
    comm.Write(kRead.data(), kRead.size());
    comm.Write(other.data(), other.size());
    const Bytes first = nextRequest(kReadPdu);
    EXPECT_EQ(receive(connection, 1, 300ms), Bytes{});
    send(connection, mbap(transactionOf(first), kReplyPdu));
    const Bytes second = nextRequest({0x06, 0x03, 0x00, 0x00, 0x00, 0x02});
    EXPECT_NE(transactionOf(second), transactionOf(first));
}

// An exception is a reply like any other: 0x0B from the gateway ends the wait at once.
TEST_F(ModbusTcpComm, AGatewayExceptionArrivesAndEndsTheWait) {
    comm.SetRequestHold(60s);
    comm.Write(kRead.data(), kRead.size());
    comm.Write(kRead.data(), kRead.size());
    const Bytes first = nextRequest(kReadPdu);
    send(connection, mbap(transactionOf(first), {0x05, 0x83, 0x0B}));
    ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() > 0; }));
    EXPECT_EQ(readAll(comm), withCrc({0x05, 0x83, 0x0B}));
    nextRequest(kReadPdu);
}

// The gateway answers the first request only after the second has gone out:
// its reply is late, dropped and counted, and the second's reply is taken.
TEST_F(ModbusTcpComm, ALateReplyIsNeverTakenForTheNextRequests) {
    comm.SetRequestHold(50ms);
    comm.Write(kRead.data(), kRead.size());
    const Bytes first = nextRequest(kReadPdu);
    comm.Write(kRead.data(), kRead.size());
    const Bytes second = nextRequest(kReadPdu);
    const Bytes lateReply = mbap(transactionOf(first), {0x05, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00});
    send(connection, lateReply);
    ASSERT_TRUE(waitUntil([&] { return comm.LateReplies() == 1; }));
    EXPECT_EQ(comm.GetQueueCount(), 0U);
    send(connection, mbap(transactionOf(second), kReplyPdu));
    ASSERT_TRUE(waitUntil([&] { return comm.GetQueueCount() > 0; }));
    EXPECT_EQ(readAll(comm), withCrc(kReplyPdu));
    EXPECT_EQ(comm.LateReplies(), 1U);
    EXPECT_EQ(observer->receivedFrames().front(), lateReply);
    EXPECT_THAT(observer->notes(), testing::Contains(HasSubstr("late reply")));
}

// The AA frame cannot pass: it is not sent, and what follows goes as usual.
TEST_F(ModbusTcpComm, TheAaFrameIsNotSent) {
    const Bytes query = orvell::compensationTemperatureQuery();
    comm.Write(query.data(), query.size());
    comm.Write(kRead.data(), kRead.size());
    nextRequest(kReadPdu);
    EXPECT_EQ(observer->sentFrames().size(), 1U);
}

TEST_F(ModbusTcpComm, AStreamThatIsNoModbusIsNamedAndNothingOfItTaken) {
    comm.Write(kRead.data(), kRead.size());
    const Bytes request = nextRequest(kReadPdu);
    send(connection, mbap(transactionOf(request), kReplyPdu, 0x0001));
    ASSERT_TRUE(waitUntil([&] { return !comm.ReplyProblem().empty(); }));
    EXPECT_THAT(comm.ReplyProblem(), HasSubstr("protocol identifier 0x0001"));
    EXPECT_EQ(comm.GetQueueCount(), 0U);
}

TEST_F(ModbusTcpComm, AWrongLengthIsNamed) {
    comm.Write(kRead.data(), kRead.size());
    const Bytes request = nextRequest(kReadPdu);
    Bytes reply = mbap(transactionOf(request), kReplyPdu);
    reply[5] = 1;  // a unit id and no PDU
    send(connection, reply);
    ASSERT_TRUE(waitUntil([&] { return !comm.ReplyProblem().empty(); }));
    EXPECT_THAT(comm.ReplyProblem(), HasSubstr("MBAP length is 1"));
    EXPECT_EQ(comm.GetQueueCount(), 0U);
}

}  // namespace
