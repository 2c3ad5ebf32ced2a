// The plain decisions of the command-line companion: values in, values out.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "cli/exchange/exchange.h"
#include "cli/exchange/frame_cut.h"
#include "cli/output/frame_trace.h"
#include "cli/output/hex_bytes.h"
#include "cli/exchange/line_timing.h"
#include "cli/arguments/port_name.h"
#include "cli/exchange/register_access.h"
#include "cli/exchange/replies.h"
#include "cli/exchange/reply_verdict.h"
#include "cli/steps/scan_plan.h"
#include "modbus/crc.h"

namespace orvell::cli {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

struct TimingCase {
    const char* name;
    LineChoice line;
    microseconds character;
    microseconds timeout;  // worked out by hand from the character time
};

class FastTimeout : public testing::TestWithParam<TimingCase> {};

TEST_P(FastTimeout, CoversTheSilenceTheFirstCharacterAndTheMargin) {
    const TimingCase& c = GetParam();
    EXPECT_EQ(characterTime(c.line), c.character);
    EXPECT_EQ(fastTimeout(c.line), c.timeout);
}

// Worked by hand, each time rounded up to the microsecond. A character is 10 bits (8N1) or 11
// (with parity); the silence is 3.5 characters; the wait is silence + character + 10 ms.
//   9600 8N1:   10/9600 s = 1041.67 us -> 1042;   35/9600 s = 3645.83 -> 3646;
//               3646 + 1042 + 10000 = 14688 us.
//   9600 8E1:   11/9600 s = 1145.83 -> 1146;      38.5/9600 s = 4010.42 -> 4011;
//               4011 + 1146 + 10000 = 15157 us.
//   1200 8O1:   11/1200 s = 9166.67 -> 9167;      38.5/1200 s = 32083.33 -> 32084;
//               32084 + 9167 + 10000 = 51251 us.
//   115200 8N1: 10/115200 s = 86.81 -> 87;        35/115200 s = 303.82 -> 304;
//               304 + 87 + 10000 = 10391 us.
INSTANTIATE_TEST_SUITE_P(Table, FastTimeout,
                         testing::Values(TimingCase{"At9600None", {9600, 0}, 1042us, 14688us},
                                         TimingCase{"At9600Even", {9600, 2}, 1146us, 15157us},
                                         TimingCase{"At1200Odd", {1200, 1}, 9167us, 51251us},
                                         TimingCase{"At115200None", {115200, 0}, 87us, 10391us}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// What a scan of every address at 9600 8N1 costs where nobody answers: each request's wire
// time and the wait. By hand: a request is 8 characters of 10 bits, 80/9600 s = 8333.33 us ->
// 8334 us; with the wait of 14688 us that is 23022 us an address, and 247 of them take
// 5686434 us, 5.7 s: seconds, not the window's minute and more.
TEST(FastTimeout, ScansAllAddressesAt9600InUnderSixSeconds) {
    const LineChoice line{9600, 0};
    EXPECT_EQ(wireTime(line, kLongestRequestBytes), 8334us);
    EXPECT_EQ(247 * (wireTime(line, kLongestRequestBytes) + fastTimeout(line)), 5'686'434us);
}

TEST(ScanLines, SweepTriesEverySettingOnceTheFactorySettingFirst) {
    const std::vector<LineChoice> lines = scanLines({}, true);
    ASSERT_EQ(lines.size(), 7U * 3U);
    EXPECT_EQ(lines.front(), (LineChoice{9600, 0}));
    EXPECT_EQ(lines[1], (LineChoice{115200, 0}));
    EXPECT_EQ(lines.back(), (LineChoice{1200, 2}));
    std::set<std::pair<std::uint32_t, int>> distinct;
    for (const LineChoice& line : lines) {
        distinct.insert({line.baudRate, line.parity});
    }
    EXPECT_EQ(distinct.size(), lines.size());
    EXPECT_EQ(scanLines({4800, 1}, false), (std::vector<LineChoice>{{4800, 1}}));
}

struct PacingCase {
    const char* name;
    bool fast;
    std::optional<std::chrono::milliseconds> timeout;
    Pacing expected;
};

class ScanPacing : public testing::TestWithParam<PacingCase> {};

TEST_P(ScanPacing, FollowsTheOptions) {
    const PacingCase& c = GetParam();
    EXPECT_EQ(scanPacing(c.fast, c.timeout, {9600, 0}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScanPacing,
    testing::Values(PacingCase{"WindowsStep", false, std::nullopt, {310ms, 310ms, 310ms}},
                    PacingCase{"Fast", true, std::nullopt, {14688us, 0us, 300ms}},
                    PacingCase{"FastGiven", true, 60ms, {60ms, 0us, 300ms}},
                    PacingCase{"FastGivenLong", true, 500ms, {500ms, 0us, 500ms}},
                    PacingCase{"StepGiven", false, 500ms, {500ms, 500ms, 500ms}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

Frame withCrc(Frame frame) {
    const std::uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// A scan's probes, 40 ms apart: 5 at t0, 6 at t0 + 40 ms, 7 (the one answered here) at
// t0 + 80 ms; anything heard up to 310 ms after a probe may answer it.
struct ProbeCase {
    const char* name;
    Exchange exchange;  // what the probe of 7 heard; times after it left the line
    ProbeReading expected;
};

class ReadProbe : public testing::TestWithParam<ProbeCase> {};

const std::chrono::steady_clock::time_point kT0{std::chrono::seconds(100)};

TEST_P(ReadProbe, OfAddressSeven) {
    const ProbeLog log{{5, kT0}, {6, kT0 + 40ms}, {7, kT0 + 80ms}};
    Exchange exchange = GetParam().exchange;
    exchange.leftLine = kT0 + 80ms;
    EXPECT_EQ(readProbe(exchange, 7, log, 310ms), GetParam().expected);
}

const Frame kValueOf5 = withCrc({5, 3, 4, 0x42, 0xC9, 0, 0});
const Frame kValueOf7 = withCrc({7, 3, 4, 0x42, 0xC9, 0, 0});
const Frame kRefusalOf6 = withCrc({6, 0x83, 2});
const Frame kValueOf9 = withCrc({9, 3, 4, 0x42, 0xC9, 0, 0});
const Frame kOtherValueOf7 = withCrc({7, 3, 4, 0x42, 0xCA, 0, 0});
const Frame kNobodyAt7 = withCrc({7, 0x83, 0x0B});
const Frame kNoPathTo5 = withCrc({5, 0x83, 0x0A});
const Frame kTwoRepliesAtOnce = [] {
    Frame frame = kValueOf7;
    frame[5] = 0x10;  // a bit where the two differed, CRC as one of them sent it
    return frame;
}();

INSTANTIATE_TEST_SUITE_P(
    Table, ReadProbe,
    testing::Values(
        ProbeCase{"Silent", {}, {}},
        ProbeCase{"Answered",
                  {.reply = HeardFrame{kValueOf7, 9ms}},
                  {.verdict = ProbeVerdict::Answered, .replyAfter = 9ms}},
        // 5's reply 20 ms into 7's window: 100 ms after 5's own probe.
        ProbeCase{"LateReplyCreditedToItsSender",
                  {.strays = {{kValueOf5, 20ms}}},
                  {.late = {{5, 100ms}}}},
        ProbeCase{"LateRefusalToo", {.strays = {{kRefusalOf6, 1ms}}}, {.late = {{6, 41ms}}}},
        // 9 was never probed: whose window? Every probe within reach of it.
        ProbeCase{
            "AFrameNobodyAskedFor", {.strays = {{kValueOf9, 5ms}}}, {.probeAgain = {5, 6, 7}}},
        ProbeCase{"GarbledWhereTheReplyWasDue",
                  {.garbage = kTwoRepliesAtOnce, .garbageAfter = 10ms},
                  {.verdict = ProbeVerdict::Garbled,
                   .garbleCause = "a reply with a bad CRC (noise on the line, or two "
                                  "instruments at one address answering at once)",
                   .probeAgain = {5, 6, 7}}},
        // Heard 250 ms after 7's probe: beyond 5's reach (330 ms after it), within 6's.
        ProbeCase{"GarbageLateInTheWindow",
                  {.garbage = {0x11, 0x22, 0x33}, .garbageAfter = 250ms},
                  {.verdict = ProbeVerdict::Garbled,
                   .garbleCause = "a garbled reply (3 bytes that make no frame: noise, or two "
                                  "instruments answering at once)",
                   .probeAgain = {6, 7}}},
        // Bytes heard before 7's request went out belong to earlier windows alone.
        ProbeCase{"GarbageBeforeTheRequest",
                  {.lateGarbage = {0x11}, .lateGarbageAfter = -5ms},
                  {.probeAgain = {5, 6}}},
        // 5's late reply began to arrive before 7's request went out and ended after it: 5's,
        // not a reply of 7's.
        ProbeCase{"ALateReplyCutAcrossTheRequest",
                  {.strays = {{kValueOf5, 4ms, true}}},
                  {.late = {{5, 84ms}}}},
        ProbeCase{"TwoRepliesFromTheAddressProbed",
                  {.reply = HeardFrame{kValueOf7, 9ms}, .strays = {{kOtherValueOf7, 140ms}}},
                  {.verdict = ProbeVerdict::Garbled,
                   .replyAfter = 9ms,
                   .garbleCause = "two replies from address 7 to one request",
                   .probeAgain = {7}}},
        // A gateway's exception 0x0B or 0x0A: nobody answered through it, then or late.
        ProbeCase{"AGatewaySaysNobodyAnswered", {.reply = HeardFrame{kNobodyAt7, 2ms}}, {}},
        ProbeCase{"AGatewaysLateWordIsNoAnswer", {.strays = {{kNoPathTo5, 2ms}}}, {}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// One table of the causes a failure is named by: the device's behaviour alone differs.
struct VerdictCase {
    const char* name;
    Exchange exchange;
    bool fits;
    ReplyVerdict::Cause cause;
    std::string text;
    int status;
};

class Verdicts : public testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, NameTheCause) {
    const VerdictCase& c = GetParam();
    const ReplyVerdict verdict = judgeExchange(c.exchange, c.fits);
    EXPECT_EQ(verdict.cause, c.cause);
    EXPECT_EQ(causeText(verdict, 300ms), c.text);
    EXPECT_EQ(exitStatusOf(verdict), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Verdicts,
    testing::Values(
        VerdictCase{"Answered",
                    {.reply = HeardFrame{kValueOf7, 1ms}},
                    true,
                    ReplyVerdict::Cause::Answered,
                    "",
                    0},
        VerdictCase{"ReplyThatDoesNotFit",
                    {.reply = HeardFrame{withCrc({7, 3, 2, 0, 1}), 1ms}},
                    false,
                    ReplyVerdict::Cause::Unfit,
                    "a reply that does not fit the request (7 bytes)",
                    1},
        VerdictCase{
            "TimedOut", {}, false, ReplyVerdict::Cause::TimedOut, "no reply within 300 ms", 1},
        VerdictCase{"Exception",
                    {.reply = HeardFrame{withCrc({7, 0x90, 4}), 1ms}},
                    false,
                    ReplyVerdict::Cause::Refused,
                    "refused: exception 4 (server device failure)",
                    1},
        VerdictCase{"GatewayTargetSilent",
                    {.reply = HeardFrame{kNobodyAt7, 1ms}},
                    false,
                    ReplyVerdict::Cause::NoPath,
                    "no reply through the gateway: exception 11 (gateway target device failed "
                    "to respond)",
                    1},
        // Address 170 is 0xAA, the AA frames' mark: its exceptions are exceptions all the same.
        VerdictCase{"GatewayTargetSilentAt170",
                    {.reply = HeardFrame{withCrc({0xAA, 0x83, 0x0B}), 1ms}},
                    false,
                    ReplyVerdict::Cause::NoPath,
                    "no reply through the gateway: exception 11 (gateway target device failed "
                    "to respond)",
                    1},
        VerdictCase{"RefusedAt170",
                    {.reply = HeardFrame{withCrc({0xAA, 0x83, 0x02}), 1ms}},
                    false,
                    ReplyVerdict::Cause::Refused,
                    "refused: exception 2 (illegal data address)",
                    1},
        VerdictCase{"GatewayWithoutPath",
                    {.reply = HeardFrame{withCrc({7, 0x83, 0x0A}), 1ms}},
                    false,
                    ReplyVerdict::Cause::NoPath,
                    "no reply through the gateway: exception 10 (gateway path unavailable)",
                    1},
        VerdictCase{"BytesBegunBeforeTheRequestAreNoReply",
                    {.lateGarbage = kTwoRepliesAtOnce, .lateGarbageAfter = -2ms},
                    false,
                    ReplyVerdict::Cause::TimedOut,
                    "no reply within 300 ms",
                    1},
        VerdictCase{"BadCrc",
                    {.garbage = kTwoRepliesAtOnce},
                    false,
                    ReplyVerdict::Cause::BadCrc,
                    "a reply with a bad CRC (noise on the line, or two instruments at one "
                    "address answering at once)",
                    1},
        VerdictCase{"Garbled",
                    {.garbage = {7, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                    false,
                    ReplyVerdict::Cause::Garbled,
                    "a garbled reply (12 bytes that make no frame: noise, or two instruments "
                    "answering at once)",
                    1},
        VerdictCase{"WrongSender",
                    {.strays = {{kValueOf9, 1ms}}},
                    false,
                    ReplyVerdict::Cause::WrongSender,
                    "a frame from address 9, not the reply to this request",
                    1},
        VerdictCase{"NoiseBeforeTheReplyIsNoFault",
                    {.reply = HeardFrame{kValueOf7, 1ms}, .garbage = {1, 2, 3}},
                    true,
                    ReplyVerdict::Cause::Answered,
                    "",
                    0},
        VerdictCase{"LineLost",
                    {.lineLost = true},
                    false,
                    ReplyVerdict::Cause::LineLost,
                    "the line is lost (adapter pulled out, or the gateway closed the "
                    "connection: restarted, or serving another client, where it serves one at a "
                    "time)",
                    2},
        // A stop cuts a wait short: whatever had come is no reply, and the stop is the cause.
        VerdictCase{"Stopped",
                    {.strays = {{{9, 3, 4, 0, 0, 0, 0, 0xAB, 0xCD}, 1ms}}, .stopped = true},
                    false,
                    ReplyVerdict::Cause::Stopped,
                    "stopped",
                    130}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(ExpectedReplies, AnEchoOfAnAddressChangeFromTheOldOrTheNewAddress) {
    const Expectation change{.function = 0x10, .sender = 5, .alsoFrom = 6};
    EXPECT_TRUE(isExpectedReply(withCrc({5, 0x10, 0, 3, 0, 1}), change));
    EXPECT_TRUE(isExpectedReply(withCrc({6, 0x10, 0, 3, 0, 1}), change));
    EXPECT_TRUE(isExpectedReply(withCrc({5, 0x90, 4}), change)) << "a refusal answers too";
    EXPECT_FALSE(isExpectedReply(withCrc({7, 0x10, 0, 3, 0, 1}), change));
    EXPECT_FALSE(isExpectedReply(kValueOf5, change)) << "the answer to another request";
}

// The AA reply is an AA frame whatever address was asked last, 0xAA (170) included.
TEST(FrontCuts, TakeTheAaReplyAsOneAndOtherSendersWhole) {
    const Frame aaQuery = compensationTemperatureQuery();
    const Frame aaReply{0xAA, 8, 0x0B, 0, 0, 0xC9, 0x42, 0xAA};
    const Frame readOf7 = primaryValueRequest(7);
    EXPECT_EQ(cutFront(aaReply, aaQuery, false), (FrontCut{FrontCut::Kind::Frame, 8}));
    EXPECT_EQ(cutFront(Frame(aaReply.begin(), aaReply.begin() + 5), aaQuery, false),
              (FrontCut{FrontCut::Kind::Unfinished, 0}));
    EXPECT_EQ(cutFront(kValueOf9, aaQuery, false), (FrontCut{FrontCut::Kind::Frame, 9}));
    EXPECT_EQ(cutFront(kValueOf9, readOf7, false), (FrontCut{FrontCut::Kind::Frame, 9}));
    EXPECT_EQ(cutFront(kValueOf9, {}, false), (FrontCut{FrontCut::Kind::Frame, 9}))
        << "before the request has gone out";
    Frame twoFrames = kRefusalOf6;
    twoFrames.insert(twoFrames.end(), kValueOf5.begin(), kValueOf5.end());
    EXPECT_EQ(cutFront(twoFrames, readOf7, false), (FrontCut{FrontCut::Kind::Frame, 5}));
    EXPECT_EQ(cutFront(Frame{0x00, 0x42}, readOf7, false), (FrontCut{FrontCut::Kind::Noise, 1}));
    EXPECT_EQ(cutFront(aaReply, readOf7, false), (FrontCut{FrontCut::Kind::Noise, 1}))
        << "no AA frame where a Modbus reply is due";
}

// The window's frame test knows only the replies the window waits for: those to a read of
// input registers and to a write of one register are found by the core's frame finder.
TEST(FrontCuts, FindTheRepliesTheWindowDoesNotWaitFor) {
    const Frame inputRead = readRequest(7, 0x0010, 2, RegisterTable::Input);
    const Frame inputReply = withCrc({7, 0x04, 4, 0x42, 0xC9, 0, 0});
    EXPECT_EQ(cutFront(inputReply, inputRead, false), (FrontCut{FrontCut::Kind::Frame, 9}));
    EXPECT_EQ(cutFront(Frame(inputReply.begin(), inputReply.begin() + 6), inputRead, false),
              (FrontCut{FrontCut::Kind::Unfinished, 0}));
    const Frame refusal = withCrc({7, 0x84, 1});
    EXPECT_EQ(cutFront(refusal, inputRead, false), (FrontCut{FrontCut::Kind::Frame, 5}));

    // A single write's echo is the request itself, byte for byte.
    const Frame singleWrite = writeSingleRequest(7, 0x0008, 0x1234);
    EXPECT_EQ(cutFront(singleWrite, singleWrite, false), (FrontCut{FrontCut::Kind::Frame, 8}));

    Frame damaged = inputReply;
    damaged[4] ^= 0x01;
    EXPECT_EQ(cutFront(damaged, inputRead, true), (FrontCut{FrontCut::Kind::Noise, 1}));
    // Once nothing follows, bytes that could only begin a longer frame are no frame.
    EXPECT_EQ(cutFront(Frame{7, 0x04, 4, 0x42}, inputRead, true),
              (FrontCut{FrontCut::Kind::Noise, 1}));
}

TEST(SweepReports, WhereTheRegistersSayOrWhereTheyCannotBeRead) {
    const LineChoice at19200Even{19200, 2};
    EXPECT_TRUE(sweepReports(at19200Even, CommRegisters{2, 7, 4}));
    EXPECT_FALSE(sweepReports({19200, 0}, CommRegisters{2, 7, 4}));
    EXPECT_FALSE(sweepReports(at19200Even, CommRegisters{2, 7, 3}));
    EXPECT_TRUE(sweepReports(at19200Even, std::nullopt));
    EXPECT_TRUE(sweepReports(at19200Even, CommRegisters{9, 7, 4})) << "codes out of range";
}

struct PortCase {
    const char* name;
    const char* text;
    std::optional<PortName> expected;
};

class PortNames : public testing::TestWithParam<PortCase> {};

TEST_P(PortNames, AreReadInTheirThreeForms) {
    EXPECT_EQ(parsePortName(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortNames,
    testing::Values(PortCase{"Com", "COM3", PortName{3, ""}},
                    PortCase{"HighestCom", "COM1024", PortName{1024, ""}},
                    PortCase{"ComTooHigh", "COM1025", std::nullopt},
                    PortCase{"ComZero", "COM0", std::nullopt},
                    PortCase{"ComWithoutNumber", "COM", std::nullopt},
                    PortCase{"ComSigned", "COM+3", std::nullopt},
                    PortCase{"Device", "/dev/ttyUSB0", PortName{0, "/dev/ttyUSB0"}},
                    PortCase{"Gateway", "tcp://[::1]:4001", PortName{0, "tcp://[::1]:4001"}},
                    PortCase{"GatewayPortZero", "tcp://host:0", std::nullopt},
                    PortCase{"RelativePath", "ttyUSB0", std::nullopt}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A path relative to the working folder, as other Modbus tools take it, is made whole.
TEST(PortNames, ARelativePathIsTakenFromTheWorkingFolder) {
    const std::filesystem::path here = std::filesystem::current_path();
    EXPECT_EQ(parsePortName("./com1"), (PortName{0, (here / "com1").string()}));
    EXPECT_EQ(parsePortName("links/../links/COM1"), (PortName{0, (here / "links/COM1").string()}));
}

// 100.5 as a register float is 42 C9 00 00; as an AA float 00 00 C9 42.
TEST(Replies, GiveTheirValuesOnlyFromTheRightSenderAndShape) {
    const Frame value = withCrc({7, 0x03, 4, 0x42, 0xC9, 0, 0});
    EXPECT_EQ(primaryValueIn(value, 7), 100.5F);
    EXPECT_FALSE(primaryValueIn(value, 8)) << "another sender";
    EXPECT_FALSE(primaryValueIn(withCrc({7, 0x03, 2, 0x42, 0xC9}), 7)) << "a short read";
    EXPECT_FALSE(primaryValueIn(Frame{7, 0x03, 4, 0x42}, 7)) << "bytes missing";

    const Frame registers = withCrc({7, 0x03, 6, 0, 2, 0, 7, 0, 4});
    EXPECT_EQ(commRegistersIn(registers, 7), (CommRegisters{2, 7, 4}));
    EXPECT_FALSE(commRegistersIn(value, 7)) << "the reply to another read";
    EXPECT_EQ(registeredLine(CommRegisters{2, 7, 4}), (LineChoice{19200, 2}));
    EXPECT_FALSE(registeredLine(CommRegisters{3, 7, 4}));
    EXPECT_FALSE(registeredLine(CommRegisters{0, 7, 7}));

    EXPECT_EQ(temperatureIn(Frame{0xAA, 8, 0x0B, 0, 0, 0xC9, 0x42, 0xAA}), 100.5F);
    EXPECT_FALSE(temperatureIn(Frame{0xAA, 8, 0x0C, 0, 0, 0xC9, 0x42, 0xAA})) << "another command";
    EXPECT_FALSE(temperatureIn(Frame{0xAA, 8, 0x0B, 0, 0, 0xC9, 0x42})) << "unclosed";
}

// A reply to any register request: from its device, to its function, holding what was
// asked; a write's echo repeating the request's register and value, or first and count.
TEST(RegisterReplies, SayWhatWasAskedOrNothing) {
    const Frame inputRead = readRequest(7, 0x0010, 2, RegisterTable::Input);
    const Frame inputReply = withCrc({7, 0x04, 4, 0x12, 0x34, 0xAB, 0xCD});
    EXPECT_EQ(registersIn(inputReply, inputRead), (std::vector<std::uint16_t>{0x1234, 0xABCD}));
    EXPECT_FALSE(registersIn(withCrc({7, 0x03, 4, 0x12, 0x34, 0xAB, 0xCD}), inputRead))
        << "the reply to a read of holding registers";
    EXPECT_FALSE(registersIn(withCrc({8, 0x04, 4, 0x12, 0x34, 0xAB, 0xCD}), inputRead))
        << "another device";
    EXPECT_FALSE(registersIn(withCrc({7, 0x04, 2, 0x12, 0x34}), inputRead)) << "too few";
    EXPECT_FALSE(registersIn(Frame{7, 0x04, 4, 0x12, 0x34}, inputRead)) << "bytes missing";

    const Frame single = writeSingleRequest(7, 0x0008, 0x1234);
    EXPECT_TRUE(echoesRequest(single, single));
    EXPECT_FALSE(echoesRequest(writeSingleRequest(7, 0x0008, 0x1235), single)) << "another value";
    const std::array<std::uint16_t, 2> values{1, 2};
    const Frame multiple = writeRequest(7, 0x0008, values);
    EXPECT_TRUE(echoesRequest(withCrc({7, 0x10, 0, 8, 0, 2}), multiple));
    EXPECT_FALSE(echoesRequest(withCrc({7, 0x10, 0, 8, 0, 1}), multiple)) << "another count";
    EXPECT_FALSE(echoesRequest(withCrc({8, 0x10, 0, 8, 0, 2}), multiple)) << "another device";
    EXPECT_FALSE(echoesRequest(withCrc({7, 0x90, 2}), multiple)) << "a refusal";
}

// Bytes that made no frame but have the length a reply's function gives them are one reply
// whose CRC failed, whatever the function.
TEST(DamagedReplies, AreKnownByTheLengthTheirFunctionGives) {
    Frame inputReply = withCrc({7, 0x04, 4, 0x12, 0x34, 0xAB, 0xCD});
    inputReply[3] ^= 0x10;
    EXPECT_TRUE(isDamagedReply(inputReply));
    Frame echo = writeSingleRequest(7, 0x0008, 0x1234);
    echo[5] ^= 0x01;
    EXPECT_TRUE(isDamagedReply(echo));
    EXPECT_FALSE(isDamagedReply(Frame(inputReply.begin(), inputReply.end() - 1)));
    EXPECT_FALSE(isDamagedReply(Frame{7, 0x2B, 1, 2, 3})) << "a function whose length is unknown";
}

// What the trace calls each frame heard; a late reply is one to an earlier request that went
// unanswered, heard within as long as an instrument may take after its wait ended.
TEST(TraceMeanings, NameEachFrameHeard) {
    using Clock = FrameTrace::Clock;
    const Clock::time_point t0{std::chrono::seconds(100)};
    std::ostringstream err;
    FrameTrace trace(err, t0);
    const Frame probeOf5 = primaryValueRequest(5);
    const Frame probeOf7 = primaryValueRequest(7);
    trace.sent(probeOf5, t0);
    trace.ended(probeOf5, false, t0 + 15ms);
    trace.sent(probeOf7, t0 + 20ms);
    trace.heard(kValueOf5, t0 + 40ms, Heard::OtherFrame);     // 25 ms after 5's wait: late
    trace.heard(kValueOf9, t0 + 41ms, Heard::OtherFrame);     // 9 was never asked
    trace.heard(kTwoRepliesAtOnce, t0 + 42ms, Heard::Noise);  // a reply's length, a bad CRC
    trace.heard(Frame{0x11, 0x22}, t0 + 43ms, Heard::Noise);
    trace.heard(kRefusalOf6, t0 + 44ms, Heard::Reply);
    trace.heard(kValueOf7, t0 + 45ms, Heard::UnfitReply);
    trace.ended(probeOf7, false, t0 + 50ms);
    trace.heard(kValueOf7, t0 + 50ms + 301ms, Heard::OtherFrame);  // beyond the reach
    trace.heard(kValueOf5, t0 + 400ms, Heard::OtherFrame);         // 5's late reply was heard once
    EXPECT_EQ(err.str(),
              "trace  0.000 ms  sent   05 03 00 00 00 02 C5 8F\n"
              "trace  20.000 ms  sent   07 03 00 00 00 02 C4 6D\n"
              "trace  40.000 ms  heard  " +
                  hexBytes(kValueOf5) +
                  "  late\n"
                  "trace  41.000 ms  heard  " +
                  hexBytes(kValueOf9) +
                  "  not the reply\n"
                  "trace  42.000 ms  heard  " +
                  hexBytes(kTwoRepliesAtOnce) +
                  "  bad CRC\n"
                  "trace  43.000 ms  heard  11 22  garbled\n"
                  "trace  44.000 ms  heard  " +
                  hexBytes(kRefusalOf6) +
                  "  exception 2 (illegal data address)\n"
                  "trace  45.000 ms  heard  " +
                  hexBytes(kValueOf7) +
                  "  does not fit the request\n"
                  "trace  351.000 ms  heard  " +
                  hexBytes(kValueOf7) +
                  "  not the reply\n"
                  "trace  400.000 ms  heard  " +
                  hexBytes(kValueOf5) + "  not the reply\n");
}

}  // namespace
}  // namespace orvell::cli
