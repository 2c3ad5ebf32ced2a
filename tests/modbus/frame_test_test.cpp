#include "modbus/frame_test.h"

#include <gtest/gtest.h>

#include <ostream>

#include <array>

#include "tests/modbus/case_name.h"
#include "tests/modbus/reply_bytes.h"

namespace orvell {
namespace {

using test::Bytes;
using test::concat;
using test::withCrc;

constexpr std::uint8_t kRunning = 1;
constexpr std::uint8_t kPaused = 2;

// Replies of the instruments at addresses 1 and 9.
const Bytes kValueFrom1 = withCrc({0x01, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00});
const Bytes kValueFrom9 = withCrc({0x09, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00});
const Bytes kCommParamsFrom1 = withCrc({0x01, 0x03, 0x06, 0x00, 0x02, 0x00, 0x01, 0x00, 0x03});
const Bytes kAddressEcho = withCrc({0x01, 0x10, 0x00, 0x03, 0x00, 0x01});
const Bytes kParityEchoFrom9 = withCrc({0x09, 0x10, 0x00, 0x02, 0x00, 0x03});
const Bytes kAddressEchoFrom9 = withCrc({0x09, 0x10, 0x00, 0x03, 0x00, 0x01});
const Bytes kAddressEchoFrom5 = withCrc({0x05, 0x10, 0x00, 0x03, 0x00, 0x01});
const Bytes kAddressEchoFrom12 = withCrc({0x0C, 0x10, 0x00, 0x03, 0x00, 0x01});
const Bytes kReadFailed = withCrc({0x01, 0x83, 0x02});
const Bytes kWriteFailed = withCrc({0x01, 0x90, 0x04});
const Bytes kTemperature{0xAA, 0x08, 0x0B, 0x00, 0x00, 0xC8, 0x41, 0xAA};
const Bytes kShortestAa{0xAA, 0x04, 0x0B, 0xAA};

Bytes withBadCrc(Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
}

Bytes first(const Bytes& frame, std::size_t count) {
    return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(count)};
}

using Filter = FilterInputs;

// A ring whose unread bytes start at `readPos`; the bytes in front of and
// behind them are left as `fill`, the way earlier traffic leaves them.
struct Ring {
    std::array<std::uint8_t, 256> data{};
    std::uint8_t readPos;
    std::size_t unread;

    Ring(const Bytes& bytes, std::uint8_t pos, std::uint8_t fill = 0x00)
        : readPos(pos), unread(bytes.size()) {
        data.fill(fill);
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            data[(readPos + k) % data.size()] = bytes[k];
        }
    }

    RingView view() const { return {data, readPos, unread}; }
};

FrameJudgement judge(const Bytes& unread, const Filter& f, std::uint8_t readPos = 17) {
    return testFrame(Ring(unread, readPos).view(), f);
}

FrameVerdict verdict(const Bytes& unread, const Filter& f, std::uint8_t readPos = 17) {
    return judge(unread, f, readPos).verdict;
}

struct Case {
    const char* name;
    Bytes unread;
    Filter filter;
    FrameVerdict expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class FrameTest : public testing::TestWithParam<Case> {};

TEST_P(FrameTest, Verdict) {
    const Case& c = GetParam();
    EXPECT_EQ(verdict(c.unread, c.filter), c.expected);
}

constexpr Filter kTarget1{};
constexpr Filter kTarget5{.targetAddress = 5};
constexpr Filter kTargetAa{.targetAddress = 0xAA};
constexpr Filter kSearching{.targetAddress = 5, .searchState = kRunning};
constexpr Filter kSearchPaused{.targetAddress = 5, .searchState = kPaused};
constexpr Filter kBusPoll{.targetAddress = 5, .pending = RequestCode::PollBusValue};
constexpr Filter kMonitoring{
    .targetAddress = 5, .pending = RequestCode::PollPrimaryValue, .monitoredAddress = 5};
constexpr Filter kMonitoring9{
    .targetAddress = 5, .pending = RequestCode::PollPrimaryValue, .monitoredAddress = 9};
constexpr Filter kTarget5Monitoring9{.targetAddress = 5, .monitoredAddress = 9};
// Slave 5 told to move to 12, which is the target by then.
constexpr Filter kAddressChange5To12{
    .targetAddress = 12, .pending = RequestCode::WriteSlaveAddress, .addressChangedFrom = 5};
constexpr Filter kTarget12After5{
    .targetAddress = 12, .pending = RequestCode::WriteCommParams, .addressChangedFrom = 5};

using enum FrameVerdict;

INSTANTIATE_TEST_SUITE_P(
    ModbusRule, FrameTest,
    testing::Values(
        Case{"NothingUnread", {}, kTarget1, NeedMore},
        Case{"ReadReplyComplete", kValueFrom1, kTarget1, Complete},
        Case{"ReadReplyWithStrayBytesBehind", concat(kValueFrom1, {0x00, 0x55}), kTarget1,
             Complete},
        Case{"ReadReplyFirstFiveBytes", first(kValueFrom1, 5), kTarget1, NeedMore},
        Case{"ReadReplyWithoutCrcHighByte", first(kValueFrom1, 8), kTarget1, NeedMore},
        Case{"ByteCountSixReply", kCommParamsFrom1, kTarget1, Complete},
        Case{"BadCrc", withBadCrc(kValueFrom1), kTarget1, Drop},
        Case{"CrcLowByteWrongHighMissing",
             concat(first(kValueFrom1, 7), {static_cast<std::uint8_t>(kValueFrom1[7] ^ 0xFF)}),
             kTarget1, Drop},
        Case{"WriteEchoCompleteAfterEightBytes", concat(kAddressEcho, {0x01, 0x03}), kTarget1,
             Complete},
        Case{"ReadExceptionReply", kReadFailed, kTarget1, Complete},
        Case{"WriteExceptionReply", kWriteFailed, kTarget1, Complete},
        Case{"UnknownFunction", withCrc({0x01, 0x06, 0x00, 0x03, 0x00, 0x01}), kTarget1, Drop},
        Case{"OneByteFromTarget", {0x01}, kTarget1, NeedMore},
        Case{"ByteCountBeyondRing", {0x01, 0x03, 0xFB, 0x00}, kTarget1, Drop},
        Case{"LongestReadReplyStillArriving", {0x01, 0x03, 0xFA, 0x00}, kTarget1, NeedMore}),
    test::caseName<Case>);

INSTANTIATE_TEST_SUITE_P(
    PreFilter, FrameTest,
    testing::Values(
        Case{"OtherAddressNeverHandedOver", kValueFrom9, kTarget5, Drop},
        Case{"OtherAddressWhileSearchRuns", kValueFrom9, kSearching, Complete},
        Case{"OtherAddressWhileSearchPaused", kValueFrom9, kSearchPaused, Drop},
        Case{"OtherAddressWhileBusPollPending", kValueFrom9, kBusPoll, Complete},
        Case{"OtherAddressWhilePrimaryPollPending", kValueFrom9, kMonitoring, Drop},
        Case{"MonitoredInstrumentWhilePrimaryPollPending", kValueFrom9, kMonitoring9, Complete},
        Case{"MonitoredInstrumentWhenNoPrimaryPollPending", kValueFrom9, kTarget5Monitoring9, Drop},
        Case{"ParityWriteEchoFromAnyAddress", kParityEchoFrom9, kTarget5, Complete},
        Case{"OtherWriteEchoFromOtherAddress", kAddressEchoFrom9, kTarget5, Drop},
        // b[1] and b[3] of the echo have not arrived yet: it may still be one.
        Case{"OtherAddressFirstByteOnly", {0x09}, kTarget5, NeedMore},
        Case{"OtherAddressEchoWithoutRegister", {0x09, 0x10, 0x00}, kTarget5, NeedMore},
        // Another instrument's read reply is waited for, to be dropped whole.
        Case{"OtherAddressReadFunction", {0x09, 0x03}, kTarget5, NeedMore},
        Case{"OtherAddressNoFunction", {0x09, 0x07}, kTarget5, Drop},
        // An address change is echoed from the new address or, by many
        // instruments, from the old one; nothing else of the old one passes.
        Case{"AddressChangeEchoedFromTheNewAddress", kAddressEchoFrom12, kAddressChange5To12,
             Complete},
        Case{"AddressChangeEchoedFromTheOldAddress", kAddressEchoFrom5, kAddressChange5To12,
             Complete},
        Case{"AddressChangeEchoedFromAThirdAddress", kAddressEchoFrom9, kAddressChange5To12, Drop},
        Case{"OldAddressValueWhileAddressChangePending",
             withCrc({0x05, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00}), kAddressChange5To12, Drop},
        Case{"OldAddressEchoOfTwoRegisters", withCrc({0x05, 0x10, 0x00, 0x03, 0x00, 0x02}),
             kAddressChange5To12, Drop},
        Case{"OldAddressEchoOnceAnotherRequestIsPending", kAddressEchoFrom5, kTarget12After5, Drop},
        // A refusal of the change comes from the old address too; the instrument stays.
        Case{"AddressChangeRefusedFromTheOldAddress", withCrc({0x05, 0x90, 0x04}),
             kAddressChange5To12, Complete},
        Case{"OldAddressReadRefusalWhileAddressChangePending", withCrc({0x05, 0x83, 0x02}),
             kAddressChange5To12, Drop}),
    test::caseName<Case>);

INSTANTIATE_TEST_SUITE_P(
    AaRule, FrameTest,
    testing::Values(Case{"TemperatureReply", kTemperature, kTarget1, Complete},
                    Case{"ShortestFrame", kShortestAa, kTarget1, Complete},
                    Case{"TemperatureReplyStillArriving", first(kTemperature, 7), kTarget1,
                         NeedMore},
                    Case{"WrongClosingByteThenLaterAa",
                         {0xAA, 0x08, 0x0B, 0x00, 0x00, 0xC8, 0x41, 0x00, 0xAA},
                         kTarget1,
                         Drop},
                    Case{"LengthZero", {0xAA, 0x00, 0xAA, 0xAA}, kTarget1, Drop},
                    Case{"LengthOne", {0xAA, 0x01, 0xAA, 0xAA}, kTarget1, Drop},
                    // Also the start of a long read reply from address 0xAA:
                    // waited for, then dropped whole or abandoned.
                    Case{"LengthThree", {0xAA, 0x03, 0xAA}, kTarget1, NeedMore},
                    Case{"OneByteAaMark", {0xAA}, kTarget1, NeedMore},
                    Case{"NeitherAaNorTarget", {0x07, 0x08}, kTarget1, Drop},
                    // In these three states the Modbus rule judges it, and 0x08 is no function.
                    Case{"TargetAddressIsAa", kTemperature, kTargetAa, Drop},
                    Case{"WhileSearchRuns", kTemperature, kSearching, Drop},
                    Case{"WhileBusPollPending", kTemperature, kBusPoll, Drop},
                    // AA 10 .. is an AA frame of 16 bytes unless b[3] makes it a parity echo.
                    Case{"LengthSixteenWithoutEchoRegister",
                         {0xAA, 0x10, 0x0B, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA},
                         kTarget5,
                         Complete},
                    Case{"LengthSixteenLooksLikeParityEcho",
                         {0xAA, 0x10, 0x0B, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA},
                         kTarget5,
                         Drop}),
    test::caseName<Case>);

// A frame that fails goes one byte at a time, except a whole Modbus frame of
// an instrument nobody asked: bytes inside it are never taken for the start of
// a frame, such as the AA look-alike in this value (AA 04 00 AA).
TEST(FrameTestDrop, ForeignFrameGoesWholeNoiseByteByByte) {
    const Bytes valueWithAaInside = withCrc({0x09, 0x03, 0x04, 0xAA, 0x04, 0x00, 0xAA});
    const struct {
        const char* name;
        Bytes unread;
        Filter filter;
        FrameJudgement expected;
    } cases[] = {
        {"ForeignValue", kValueFrom9, kTarget5, {Drop, kValueFrom9.size()}},
        {"ForeignValueWithTail", concat(kValueFrom9, {0x05}), kTarget5, {Drop, kValueFrom9.size()}},
        {"ForeignValueWithAaInside", valueWithAaInside, kTarget5, {Drop, 9}},
        {"ForeignEcho", kAddressEchoFrom9, kTarget5, {Drop, kAddressEchoFrom9.size()}},
        {"ForeignValueBadCrc", withBadCrc(kValueFrom9), kTarget5, {Drop, 1}},
        {"TargetValueBadCrc", withBadCrc(kValueFrom1), kTarget1, {Drop, 1}},
        {"Noise", {0x00, 0x00}, kTarget1, {Drop, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge(c.unread, c.filter), c.expected) << c.name;
    }
}

// Every frame that passes is kept, never dropped, while its bytes arrive one
// by one.
TEST(FrameTestArrival, PassingFrameIsNeverDroppedWhileArriving) {
    const struct {
        Bytes frame;
        Filter filter;
    } passing[] = {
        {kValueFrom1, kTarget1},
        {kCommParamsFrom1, kTarget1},
        {kAddressEcho, kTarget1},
        {kReadFailed, kTarget1},
        {kWriteFailed, kTarget1},
        {kParityEchoFrom9, kTarget5},
        {kValueFrom9, kSearching},
        {kValueFrom9, kBusPoll},
        {kTemperature, kTarget1},
        {kShortestAa, kTarget5},
        {kAddressEchoFrom5, kAddressChange5To12},
    };
    for (const auto& c : passing) {
        ASSERT_EQ(verdict(c.frame, c.filter), Complete);
        for (std::size_t count = 1; count < c.frame.size(); ++count) {
            EXPECT_EQ(verdict(first(c.frame, count), c.filter), NeedMore)
                << "first " << count << " bytes of a frame starting 0x" << std::hex
                << int{c.frame[0]};
        }
    }
}

// Bytes past the unread ones are leftovers of earlier traffic: even when they
// would complete the frame, the frame is not complete yet.
TEST(FrameTestArrival, LeftoverBytesBeyondUnreadAreNotLookedAt) {
    for (const Bytes& frame : {kValueFrom1, kAddressEcho, kReadFailed, kTemperature}) {
        Ring ring(frame, 40);
        ring.unread = frame.size() - 1;
        EXPECT_EQ(testFrame(ring.view(), kTarget1).verdict, NeedMore);
    }
}

// b[k] runs 254, 255, 0, 1, ... across the end of the ring.
TEST(FrameTestWrap, FramesAcrossTheEndOfTheRing) {
    for (const int readPos : {250, 251, 252, 254, 255}) {
        const auto pos = static_cast<std::uint8_t>(readPos);
        EXPECT_EQ(verdict(kValueFrom1, kTarget1, pos), Complete) << readPos;
        EXPECT_EQ(verdict(kTemperature, kTarget1, pos), Complete) << readPos;
        EXPECT_EQ(verdict(withBadCrc(kValueFrom1), kTarget1, pos), Drop) << readPos;
    }
}

TEST(FrameTestWrap, LongestFrameFillsTheRing) {
    Bytes reply{0x01, 0x03, 250};
    reply.resize(253, 0x5A);
    reply = withCrc(reply);
    ASSERT_EQ(reply.size(), 255U);
    EXPECT_EQ(verdict(reply, kTarget1, 200), Complete);
    EXPECT_EQ(verdict(first(reply, 254), kTarget1, 200), NeedMore);
}

}  // namespace
}  // namespace orvell
