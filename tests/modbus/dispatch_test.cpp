/*
 * Feeds reply bytes, with a snapshot of what was pending, to dispatchReply and compares the
 * complete decision with an expected DispatchResult. Small builders make the frames, snapshots and
 * results, so that a table row states little more than what matters to it. The parameterised
 * suites run one test per row; the plain tests at the end carry the returned bus index from call
 * to call and check how floats become text. Window messages, cells and box texts are compared as
 * plain data, so no window is needed.
 */
#include "modbus/dispatch.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/modbus/case_name.h"
#include "tests/modbus/reply_bytes.h"

namespace orvell {

// Readable failures: which members the dispatcher set.
void PrintTo(const DispatchResult& r, std::ostream* os) {
    // GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the
    // namespace of DispatchResult, outside the unnamed one.
    if (r.commParams) {
        *os << " select(parity " << r.commParams->parity << ", baud " << r.commParams->baud << ")";
    }
    if (r.busCell) {
        *os << " cell(" << r.busCell->row << ", " << r.busCell->column << ") \"" << r.busCell->text
            << "\"";
    }
    if (r.primaryValueText) {
        *os << " edit1020 \"" << *r.primaryValueText << "\"";
    }
    if (r.refreshMessage) {
        *os << " post " << *r.refreshMessage;
    }
    // Widened to int because a byte-sized index would be streamed as a character, not as a number.
    if (r.busPollIndex) {
        *os << " index " << int{*r.busPollIndex};
    }
    if (r.messageBox) {
        *os << " box \"" << *r.messageBox << "\"";
    }
    if (r == DispatchResult{}) {
        *os << " nothing";
    }
}

namespace {

using test::Bytes;
using test::withCrc;
using enum RequestCode;

// The members not named keep their defaults, so comparing with this result also demands that no
// cell, refresh or selection was set.
DispatchResult box(const char* text) {
    return {.messageBox = text};
}

DispatchResult selection(int parity, int baud) {
    return {.commParams = CommParamsSelection{parity, baud}};
}

// A shown bus value sets three things together: the cell, the refresh message and the index of the
// next poll. Comparing them as one result catches a value shown without moving on.
DispatchResult busValue(int row, int column, const char* text, std::uint8_t nextIndex) {
    return {.busCell = BusCellWrite{row, column, text},
            .refreshMessage = 1029,
            .busPollIndex = nextIndex};
}

DispatchResult primaryValue(const char* text) {
    return {.primaryValueText = text, .refreshMessage = 1026};
}

// No slave chosen on the measurement page: monitoring watches the target.
constexpr DispatchSnapshot snapshot(RequestCode pending, std::uint8_t target = 1,
                                    std::uint8_t found = 0, std::uint8_t index = 0) {
    // Filled by position: pending request, target, found count, poll index, polled address,
    // monitored address. The address before a change comes last and keeps its default here.
    return {pending, target, found, index, 0, target};
}

// A monitor request is pending for `monitored`; target 1.
constexpr DispatchSnapshot monitoring(RequestCode pending, std::uint8_t monitored) {
    // The target stays 1 while another slave is monitored, so a reply accepted from 5 shows that
    // the monitored address counts for this poll.
    return {pending, 1, 0, 0, 0, monitored};
}

// Slave `from` told to move to `target`, which is the target by then.
constexpr DispatchSnapshot addressChange(std::uint8_t from, std::uint8_t target,
                                         RequestCode pending = WriteSlaveAddress) {
    return {pending, target, 0, 0, 0, target, from};
}

// A bus-value poll of the instrument at `polled`, position `index` of `found`; target 1.
constexpr DispatchSnapshot busPoll(std::uint8_t found, std::uint8_t index, std::uint8_t polled) {
    return {PollBusValue, 1, found, index, polled};
}

// Three registers of two bytes each: parity, address, baud. The values sit in the low bytes, so
// parity is byte 4 of the frame and baud byte 8, which a reply cut to eight bytes no longer holds.
Bytes commParams(std::uint8_t address, std::uint8_t parity, std::uint8_t baud) {
    return withCrc({address, 0x03, 0x06, 0x00, parity, 0x00, address, 0x00, baud});
}

// The byte count follows the data, so passing two bytes gives a well-formed reply of one register,
// not a damaged frame.
Bytes floatReply(std::uint8_t address, Bytes data) {
    Bytes reply{address, 0x03, static_cast<std::uint8_t>(data.size())};
    reply.insert(reply.end(), data.begin(), data.end());
    return withCrc(reply);
}

// The answer to a write of several registers (function 0x10) repeats only the first register and
// the quantity, not the values written.
Bytes echo(std::uint8_t address, std::uint8_t regHi, std::uint8_t regLo, std::uint8_t qtyHi,
           std::uint8_t qtyLo) {
    return withCrc({address, 0x10, regHi, regLo, qtyHi, qtyLo});
}

// 100.0 as an IEEE 754 single, high byte first.
const Bytes k100{0x42, 0xC8, 0x00, 0x00};
const Bytes kTemperature{0xAA, 0x08, 0x0B, 0x00, 0x00, 0xC8, 0x41, 0xAA};

// One row of the tables below. The name becomes part of the test's name, so it must be unique
// within its suite and made of letters, digits or underscores.
struct Case {
    const char* name;
    Bytes reply;
    DispatchSnapshot state;
    DispatchResult expected;
};

// Keeps failure output to the row's name; without it GoogleTest would print the raw bytes of the
// struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Dispatch : public testing::TestWithParam<Case> {};

TEST_P(Dispatch, Decision) {
    const Case& c = GetParam();
    // The whole result is compared, so an expected {} means that the reply is dropped silently: no
    // value, no refresh and no box.
    EXPECT_EQ(dispatchReply(c.reply, c.state), c.expected);
}

// A good temperature reply has eight bytes with 0xAA at both ends and 0x0B as its command. It sets
// temperatureAnswered even when another request is pending, but refreshes the page only while the
// temperature poll is. Malformed ones are dropped without a box. The 0xAA framing is judged before
// the Modbus address, which is why a Modbus reply that happens to start and end with 0xAA gives
// nothing.
INSTANTIATE_TEST_SUITE_P(
    AaReplies, Dispatch,
    testing::Values(
        Case{"TemperatureRefreshesMeasurementPage",
             kTemperature,
             snapshot(PollCompensationTemperature),
             {.refreshMessage = 1026, .temperatureAnswered = true}},
        // Late, behind another request: nothing shown, but the query is known.
        Case{"TemperatureWhileReadCommParamsPending",
             kTemperature,
             snapshot(ReadCommParams),
             {.temperatureAnswered = true}},
        Case{"WrongLength",
             {0xAA, 0x07, 0x0B, 0x00, 0x00, 0x00, 0xAA},
             snapshot(PollCompensationTemperature),
             {}},
        Case{"WrongCommand",
             {0xAA, 0x08, 0x0C, 0x00, 0x00, 0xC8, 0x41, 0xAA},
             snapshot(PollCompensationTemperature),
             {}},
        Case{"SingleAaByte", {0xAA}, snapshot(PollCompensationTemperature), {}},
        // Address 0xAA, last CRC byte 0xAA: taken for an AA frame, so no value is shown.
        Case{"ModbusReplyFramedByAa",
             {0xAA, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00, 0x12, 0xAA},
             snapshot(PollPrimaryValue, 0xAA),
             {}}),
    test::caseName<Case>);

// The pending request decides how a read reply is understood. Parity 2 and baud 6 are accepted, 3
// and 7 are not; a bad answer to ReadCommParams raises the read response error box, while a bad
// answer to a poll is dropped, since polls repeat. A bus value goes to the cell of the current
// index, and the next index is one higher, or 0 once the count is reached: index 4 of 6 writes (1,
// 4) and gives 5, index 2 of 3 gives 0. Index 255 must also come back to 0, and its cell is in row
// 85.
INSTANTIATE_TEST_SUITE_P(
    ReadReplies, Dispatch,
    testing::Values(
        Case{"CommParamsSelected", commParams(1, 2, 6), snapshot(ReadCommParams), selection(2, 6)},
        Case{"CommParamsNoParityLowestBaud", commParams(1, 0, 0), snapshot(ReadCommParams),
             selection(0, 0)},
        Case{"ParityIndexThree", commParams(1, 3, 3), snapshot(ReadCommParams),
             box("读取响应错误！")},
        Case{"BaudIndexSeven", commParams(1, 1, 7), snapshot(ReadCommParams),
             box("读取响应错误！")},
        Case{"CommParamsByteCountFour", floatReply(1, k100), snapshot(ReadCommParams),
             box("读取响应错误！")},
        Case{"CommParamsTooShortForBaud",
             {0x01, 0x03, 0x06, 0x00, 0x01, 0x00, 0x01, 0x00},
             snapshot(ReadCommParams),
             box("读取响应错误！")},
        Case{"BusValueFirstOfThree", floatReply(5, k100), busPoll(3, 0, 5),
             busValue(0, 2, "100.000", 1)},
        Case{"BusValueLastOfThreeWraps", floatReply(9, k100), busPoll(3, 2, 9),
             busValue(0, 6, "100.000", 0)},
        Case{"BusValueSecondRow", floatReply(9, {0x41, 0xCC, 0x00, 0x00}), busPoll(6, 4, 9),
             busValue(1, 4, "25.500", 5)},
        Case{"BusValueIndexPastCountWraps", floatReply(9, k100), busPoll(3, 5, 9),
             busValue(1, 6, "100.000", 0)},
        Case{"BusValueLastIndexOfByte", floatReply(9, k100), busPoll(255, 255, 9),
             busValue(85, 2, "100.000", 0)},
        Case{"BusValueByteCountTwo", floatReply(5, {0x00, 0x07}), busPoll(3, 1, 5), {}},
        Case{"BusValueCountFourButDataCut",
             {0x05, 0x03, 0x04, 0x42, 0xC8, 0x00},
             busPoll(3, 1, 5),
             {}},
        // A late reply of another found instrument: its value is not the polled one's.
        Case{"BusValueFromAnotherInstrument", floatReply(9, k100), busPoll(3, 0, 5), {}},
        Case{"BusValueFromTheTargetNotPolled", floatReply(1, k100), busPoll(3, 0, 5), {}},
        Case{"PrimaryValueOfChosenSlaveShown", floatReply(5, {0xBF, 0xC0, 0x00, 0x00}),
             monitoring(PollPrimaryValue, 5), primaryValue("-1.500")},
        Case{"PrimaryValueRounded", floatReply(1, {0x3F, 0x9D, 0xF3, 0xB6}),
             snapshot(PollPrimaryValue), primaryValue("1.234")},
        Case{"PrimaryValueByteCountSix", commParams(1, 0, 0), snapshot(PollPrimaryValue), {}},
        Case{"ReadReplyWhileWritePending", commParams(1, 0, 0), snapshot(WriteCommParams), {}},
        Case{"ReadReplyWhileTemperaturePending",
             floatReply(1, k100),
             snapshot(PollCompensationTemperature),
             {}}),
    test::caseName<Case>);

// An echo confirms by the low bytes of register and quantity: 2 and 3 for the communication
// parameters, 3 and 1 for the slave address. For an address change from 5 to 12, an echo from
// either address confirms, and one from 9 raises the box for a wrong response address. The old
// address counts only while WriteSlaveAddress is pending, and only for that exact echo or for a
// write refusal (0x90). Echoes that arrive while a read or poll is pending are dropped.
INSTANTIATE_TEST_SUITE_P(
    WriteEchoes, Dispatch,
    testing::Values(
        Case{"CommParamsConfirmed", echo(1, 0x00, 0x02, 0x00, 0x03), snapshot(WriteCommParams),
             box("通信参数修改成功！")},
        Case{"CommParamsOnlyLowBytesCompared", echo(1, 0x01, 0x02, 0x00, 0x03),
             snapshot(WriteCommParams), box("通信参数修改成功！")},
        Case{"CommParamsEchoFromAnyAddress", echo(9, 0x00, 0x02, 0x00, 0x03),
             snapshot(WriteCommParams), box("通信参数修改成功！")},
        Case{"CommParamsWrongQuantity", echo(1, 0x00, 0x02, 0x00, 0x01), snapshot(WriteCommParams),
             box("写入响应错误！")},
        Case{"CommParamsAnsweredByAddressEcho", echo(1, 0x00, 0x03, 0x00, 0x01),
             snapshot(WriteCommParams), box("写入响应错误！")},
        Case{"SlaveAddressConfirmed", echo(1, 0x00, 0x03, 0x00, 0x01), snapshot(WriteSlaveAddress),
             box("从机地址修改成功！")},
        Case{"SlaveAddressQuantityTwo", echo(1, 0x00, 0x03, 0x00, 0x02),
             snapshot(WriteSlaveAddress), box("写入响应错误！")},
        // Echoed from the new address, or from the old one before the instrument moves.
        Case{"SlaveAddressEchoedFromTheNewAddress", echo(12, 0x00, 0x03, 0x00, 0x01),
             addressChange(5, 12), box("从机地址修改成功！")},
        Case{"SlaveAddressEchoedFromTheOldAddress", echo(5, 0x00, 0x03, 0x00, 0x01),
             addressChange(5, 12), box("从机地址修改成功！")},
        Case{"SlaveAddressEchoedFromAThirdAddress", echo(9, 0x00, 0x03, 0x00, 0x01),
             addressChange(5, 12), box("响应地址非目标地址！")},
        Case{"OldAddressEchoOfTwoRegisters", echo(5, 0x00, 0x03, 0x00, 0x02), addressChange(5, 12),
             box("响应地址非目标地址！")},
        // A refusal from the old address: the instrument stays where it was.
        Case{"AddressChangeRefusedFromTheOldAddress", withCrc({0x05, 0x90, 0x04}),
             addressChange(5, 12), box("写入失败！")},
        Case{"OldAddressReadRefusalWhileAddressChangePending", withCrc({0x05, 0x83, 0x02}),
             addressChange(5, 12), box("响应地址非目标地址！")},
        Case{"OldAddressEchoOnceAnotherRequestIsPending", echo(5, 0x00, 0x03, 0x00, 0x01),
             addressChange(5, 12, WriteCommParams), box("响应地址非目标地址！")},
        Case{"SlaveAddressEchoCutShort",
             {0x01, 0x10, 0x00, 0x03, 0x00},
             snapshot(WriteSlaveAddress),
             box("写入响应错误！")},
        Case{"EchoWhileReadPending", echo(1, 0x00, 0x02, 0x00, 0x03), snapshot(ReadCommParams), {}},
        Case{
            "EchoWhileBusPollPending", echo(1, 0x00, 0x03, 0x00, 0x01), snapshot(PollBusValue), {}},
        Case{"EchoWhileTemperaturePending",
             echo(1, 0x00, 0x03, 0x00, 0x01),
             snapshot(PollCompensationTemperature),
             {}}),
    test::caseName<Case>);

// Both timers may have a poll out at once, and replies come late: a value is
// shown only where it belongs, and a reply that fits no pending poll is dropped
// without a box.
INSTANTIATE_TEST_SUITE_P(
    InterleavedPolls, Dispatch,
    testing::Values(
        Case{"BusReplyJudgedAfterMonitorPoll",
             floatReply(9, k100),
             monitoring(PollPrimaryValue, 5),
             {}},
        Case{"BusReplyJudgedAfterTemperatureQuery",
             floatReply(9, k100),
             monitoring(PollCompensationTemperature, 5),
             {}},
        Case{"MonitorReplyJudgedAfterBusPoll", floatReply(5, k100), busPoll(3, 1, 9), {}},
        Case{"MonitorReplyJudgedAfterTemperatureQuery",
             floatReply(5, k100),
             monitoring(PollCompensationTemperature, 5),
             {}},
        Case{"ExceptionFromAnotherInstrumentDuringPoll",
             withCrc({0x09, 0x83, 0x02}),
             monitoring(PollPrimaryValue, 5),
             {}},
        Case{"ExceptionFromPolledInstrument", withCrc({0x09, 0x83, 0x02}), busPoll(3, 1, 9),
             box("读取失败！")}),
    test::caseName<Case>);

// An exception carries the function code plus 0x80, so 0x83 refuses a read and 0x90 a write. The
// box follows that code and not the pending request: 0x83 says the read failed even while a write
// is pending. Outside polls, a foreign address gets the wrong-address box, and a single byte is
// enough for that; a single byte from the target, or no bytes, gives nothing.
INSTANTIATE_TEST_SUITE_P(
    ExceptionsAndAddressTest, Dispatch,
    testing::Values(Case{"ReadFailedWhateverPending", withCrc({0x01, 0x83, 0x02}),
                         snapshot(WriteSlaveAddress), box("读取失败！")},
                    Case{"ReadFailedDuringPoll", withCrc({0x01, 0x83, 0x02}),
                         snapshot(PollPrimaryValue), box("读取失败！")},
                    Case{"WriteFailed", withCrc({0x01, 0x90, 0x04}), snapshot(WriteCommParams),
                         box("写入失败！")},
                    Case{"OtherFunctionIgnored",
                         withCrc({0x01, 0x06, 0x00, 0x03}),
                         snapshot(ReadCommParams),
                         {}},
                    // A probe answer from 9 taken after the search was paused.
                    Case{"ProbeAnswerAfterPause", floatReply(9, k100), snapshot(ReadCommParams, 1),
                         box("响应地址非目标地址！")},
                    Case{"ExceptionFromOtherAddress", withCrc({0x09, 0x83, 0x02}),
                         snapshot(WriteCommParams), box("响应地址非目标地址！")},
                    Case{"PrimaryPollAnsweredByFoundAddress", floatReply(9, k100),
                         monitoring(PollPrimaryValue, 9), primaryValue("100.000")},
                    Case{"EmptyReply", {}, snapshot(ReadCommParams), {}},
                    Case{"OneByteFromTarget", {0x01}, snapshot(ReadCommParams), {}},
                    Case{"OneByteFromOtherAddress",
                         {0x09},
                         snapshot(ReadCommParams),
                         box("响应地址非目标地址！")}),
    test::caseName<Case>);

// The worker stores the index it is given back; three found instruments fill
// the first row and start over.
TEST(DispatchBusPolling, ThreeInstrumentsFillTheFirstRowInTurn) {
    // Value cells lie in the even columns, each to the right of its address cell. The fourth entry
    // repeats the first, which shows the wrap after three instruments.
    const std::pair<int, int> expectedCells[] = {{0, 2}, {0, 4}, {0, 6}, {0, 2}};
    std::uint8_t index = 0;
    for (const auto& [row, column] : expectedCells) {
        // The reply comes from the polled address each time, so only the index changes between
        // rounds.
        const DispatchResult result = dispatchReply(floatReply(5, k100), busPoll(3, index, 5));
        // Stops the test here if either member is unset, because the lines below dereference both.
        ASSERT_TRUE(result.busCell && result.busPollIndex);
        EXPECT_EQ(std::pair(result.busCell->row, result.busCell->column), std::pair(row, column));
        // Handing the index back makes the rounds run 0, 1, 2, 0.
        index = *result.busPollIndex;
    }
}

TEST(DispatchFormatting, ValuesWithThreeDecimals) {
    // Data is high byte first. The largest finite float needs 39 digits before the point, 43
    // characters in all, so any fixed text buffer must hold that. Infinities have an all-ones
    // exponent and no fraction, and come out as words without decimals.
    const struct {
        Bytes data;
        const char* text;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, "0.000"},
        {{0x44, 0x7A, 0x00, 0x00}, "1000.000"},
        {{0x3A, 0x83, 0x12, 0x6F}, "0.001"},
        {{0x7F, 0x7F, 0xFF, 0xFF}, "340282346638528859811704183484516925440.000"},
        {{0x7F, 0x80, 0x00, 0x00}, "inf"},
        {{0xFF, 0x80, 0x00, 0x00}, "-inf"},
    };
    for (const auto& c : cases) {
        // The formatting is checked through a complete primary-value reply from address 1, which
        // this snapshot has as both target and monitored slave.
        EXPECT_EQ(dispatchReply(floatReply(1, c.data), snapshot(PollPrimaryValue)),
                  primaryValue(c.text));
    }
}

}  // namespace
}  // namespace orvell
