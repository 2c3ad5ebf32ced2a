// The plain decisions of the command-line companion: values in, values out.
#include <gtest/gtest.h>

#include <set>

#include "cli/line_timing.h"
#include "cli/port_name.h"
#include "cli/replies.h"
#include "cli/scan_plan.h"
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

TEST_P(FastTimeout, CoversTheLongestReplyAndTheSilences) {
    const TimingCase& c = GetParam();
    EXPECT_EQ(characterTime(c.line), c.character);
    EXPECT_EQ(fastTimeout(c.line), c.timeout);
}

// 8N1 is 10 bits a character, with parity 11. Time-out: 3.5 + 11 + 3.5 characters and 20 ms.
INSTANTIATE_TEST_SUITE_P(
    Table, FastTimeout,
    testing::Values(TimingCase{"At9600None", {9600, 0}, 1042us, 3646us + 11459us + 3646us + 20ms},
                    TimingCase{"At9600Even", {9600, 2}, 1146us, 4011us + 12605us + 4011us + 20ms},
                    TimingCase{"At1200Odd", {1200, 1}, 9167us, 32084us + 100834us + 32084us + 20ms},
                    TimingCase{"At115200None", {115200, 0}, 87us, 304us + 955us + 304us + 20ms}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// What a scan of every address at 9600 8N1 costs where nobody answers: each request's wire
// time and the time-out. Seconds, not the window's minute and more.
TEST(FastTimeout, ScansAllAddressesAt9600InUnderFifteenSeconds) {
    const LineChoice line{9600, 0};
    EXPECT_LT(247 * (wireTime(line, kLongestRequestBytes) + fastTimeout(line)), 15s);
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
    testing::Values(PacingCase{"WindowsStep", false, std::nullopt, {310ms, 310ms}},
                    PacingCase{"Fast", true, std::nullopt, {fastTimeout({9600, 0}), 0us}},
                    PacingCase{"FastGiven", true, 60ms, {60ms, 0us}},
                    PacingCase{"StepGiven", false, 500ms, {500ms, 500ms}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct ProbeCase {
    const char* name;
    Exchange exchange;
    bool confirming;
    ProbeVerdict verdict;
};

class JudgeProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(JudgeProbe, OfAddressSeven) {
    const ProbeCase& c = GetParam();
    EXPECT_EQ(judgeProbe(c.exchange, 7, c.confirming), c.verdict);
}

const Exchange kReplyOf7{Exchange::Outcome::Reply, {7, 3, 4, 1, 2, 3, 4, 0, 0}};
const Exchange kReplyOf6{Exchange::Outcome::Reply, {6, 3, 4, 1, 2, 3, 4, 0, 0}};
const Exchange kSilence{Exchange::Outcome::Silent, {}};
const Exchange kGarbage{Exchange::Outcome::Garbled, {7, 3, 4, 1}};

INSTANTIATE_TEST_SUITE_P(
    Table, JudgeProbe,
    testing::Values(ProbeCase{"FirstReply", kReplyOf7, false, ProbeVerdict::Confirm},
                    ProbeCase{"Confirmed", kReplyOf7, true, ProbeVerdict::Found},
                    ProbeCase{"Silent", kSilence, false, ProbeVerdict::Absent},
                    ProbeCase{"SilentOnConfirming", kSilence, true, ProbeVerdict::Absent},
                    ProbeCase{"LateReplyOfAnother", kReplyOf6, false, ProbeVerdict::Absent},
                    ProbeCase{"Garbled", kGarbage, false, ProbeVerdict::Garbled},
                    ProbeCase{"GarbledOnConfirming", kGarbage, true, ProbeVerdict::Garbled}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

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

Frame withCrc(Frame frame) {
    const std::uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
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

    const Frame echo = withCrc({5, 0x10, 0, 3, 0, 1});
    EXPECT_TRUE(echoesWrite(echo, 5, 0x0003, 1));
    EXPECT_FALSE(echoesWrite(echo, 3, 0x0003, 1));
    EXPECT_FALSE(echoesWrite(echo, 5, 0x0002, 3));
    EXPECT_EQ(exceptionIn(withCrc({5, 0x90, 4}), 5), 4);
    EXPECT_FALSE(exceptionIn(echo, 5));
}

}  // namespace
}  // namespace orvell::cli
