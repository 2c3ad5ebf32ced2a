#include "cli/arguments.h"

#include <gtest/gtest.h>

#include "cli/help_text.h"

namespace orvell::cli {
namespace {

using namespace std::chrono_literals;

struct GoodCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void(Arguments&)> expect;  // turns the defaults into what is expected
};

class ArgumentsRead : public testing::TestWithParam<GoodCase> {};

TEST_P(ArgumentsRead, IntoTheirFields) {
    const ParsedArguments parsed = parseArguments(GetParam().args);
    ASSERT_TRUE(parsed.arguments) << parsed.error;
    Arguments expected;
    GetParam().expect(expected);
    EXPECT_EQ(*parsed.arguments, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentsRead,
    testing::Values(GoodCase{"Ports", {"ports", "--json"}, [](Arguments& a) { a.json = true; }},
                    GoodCase{"ScanNarrowFastOdd",
                             {"scan", "COM3", "--from", "10", "--to", "20", "--fast", "--baud",
                              "4800", "--parity", "odd", "--timeout-ms", "35"},
                             [](Arguments& a) {
                                 a.command = Command::Scan;
                                 a.portText = "COM3";
                                 a.port = {3, ""};
                                 a.from = 10;
                                 a.to = 20;
                                 a.fast = true;
                                 a.line = {4800, 1};
                                 a.timeout = 35ms;
                             }},
                    GoodCase{"WatchToCsv",
                             {"watch", "/dev/ttyUSB0", "1", "247", "--csv", "-", "--count", "5",
                              "--period-ms", "250"},
                             [](Arguments& a) {
                                 a.command = Command::Watch;
                                 a.portText = "/dev/ttyUSB0";
                                 a.port = {0, "/dev/ttyUSB0"};
                                 a.addresses = {1, 247};
                                 a.csvPath = "-";
                                 a.count = 5;
                                 a.period = 250ms;
                             }},
                    // set-line: --baud and --parity are the instrument's new settings.
                    GoodCase{"SetLine",
                             {"set-line", "tcp://10.0.0.7:4001", "9", "--baud", "19200", "--parity",
                              "even", "--line-baud", "2400"},
                             [](Arguments& a) {
                                 a.command = Command::SetLine;
                                 a.portText = "tcp://10.0.0.7:4001";
                                 a.port = {0, "tcp://10.0.0.7:4001"};
                                 a.addresses = {9};
                                 a.newLine = {19200, 2};
                                 a.line = {2400, 0};
                             }},
                    GoodCase{"AttachedValues",
                             {"read", "COM3", "7", "--baud=19200", "--timeout-ms=40",
                              "--no-temperature", "--trace"},
                             [](Arguments& a) {
                                 a.command = Command::Read;
                                 a.portText = "COM3";
                                 a.port = {3, ""};
                                 a.addresses = {7};
                                 a.line = {19200, 0};
                                 a.timeout = 40ms;
                                 a.noTemperature = true;
                                 a.trace = true;
                             }},
                    // Help asked for anywhere is given, whatever else is wrong.
                    GoodCase{"ShortHelpAfterAFault",
                             {"scan", "--frob", "-h"},
                             [](Arguments& a) {
                                 a.command = Command::Scan;
                                 a.help = true;
                             }},
                    GoodCase{"CommandHelp",
                             {"read", "--help"},
                             [](Arguments& a) {
                                 a.command = Command::Read;
                                 a.help = true;
                             }}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct BadCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;
};

class ArgumentsRefused : public testing::TestWithParam<BadCase> {};

TEST_P(ArgumentsRefused, WithALineNamingTheFault) {
    const ParsedArguments parsed = parseArguments(GetParam().args);
    EXPECT_FALSE(parsed.arguments);
    EXPECT_EQ(parsed.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentsRefused,
    testing::Values(
        BadCase{"UnknownCommand", {"probe"}, "unknown command probe (see orvell-cli --help)"},
        BadCase{"AddressZero", {"read", "COM1", "0"}, "slave address 0 is outside 1..247"},
        BadCase{"Address248", {"watch", "COM1", "3", "248"}, "slave address 248 is outside 1..247"},
        BadCase{"AddressNotANumber", {"read", "COM1", "+3"}, "slave address +3 is outside 1..247"},
        BadCase{
            "FromOutside", {"scan", "COM1", "--from", "0"}, "slave address 0 is outside 1..247"},
        BadCase{"FromAboveTo",
                {"scan", "COM1", "--from", "9", "--to", "8"},
                "--from 9 is above --to 8"},
        BadCase{"UnknownBaud",
                {"scan", "COM1", "--baud", "38400"},
                "unknown baud rate 38400 (1200, 2400, 4800, 9600, 19200, 57600 or 115200)"},
        BadCase{"UnknownParity",
                {"read", "COM1", "1", "--parity", "space"},
                "unknown parity space (none, odd or even)"},
        BadCase{"ComZero",
                {"read", "COM0", "1"},
                "port COM0 is none of COMn, a device path or tcp://HOST:PORT"},
        BadCase{"GatewayWithoutPort",
                {"read", "tcp://host", "1"},
                "port tcp://host is none of COMn, a device path or tcp://HOST:PORT"},
        BadCase{"MissingValue", {"scan", "COM1", "--baud"}, "--baud wants a value"},
        BadCase{
            "OptionOfAnother", {"read", "COM1", "1", "--sweep"}, "read takes no option --sweep"},
        BadCase{"TooFewOperands",
                {"set-address", "COM1", "3"},
                "set-address: wrong number of operands (see orvell-cli set-address --help)"},
        BadCase{"TooManyOperands",
                {"read", "COM1", "3", "4"},
                "read: wrong number of operands (see orvell-cli read --help)"},
        BadCase{"SweepWithBaud",
                {"scan", "COM1", "--sweep", "--baud", "9600"},
                "--sweep tries every baud rate and parity: leave out --baud and --parity"},
        BadCase{"SetLineWithoutParity",
                {"set-line", "COM1", "3", "--baud", "9600"},
                "set-line needs --baud and --parity, the settings to give the instrument"},
        BadCase{"SameAddress", {"set-address", "COM1", "3", "3"}, "the new address is the old one"},
        BadCase{"RepeatedAddress",
                {"watch", "COM1", "5", "7", "5"},
                "address 5 is given twice: name each instrument once"},
        BadCase{"FastAndSweep",
                {"scan", "COM1", "--fast", "--sweep"},
                "--sweep scans at the fast pacing already: give --fast or --sweep"},
        BadCase{"ValueForAFlag", {"scan", "COM1", "--fast=yes"}, "--fast takes no value"},
        BadCase{"ZeroPeriod",
                {"watch", "COM1", "3", "--period-ms", "0"},
                "--period-ms wants a number from 1 to 86400000, not 0"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(ArgumentsHelp, VersionIsAskedForAlone) {
    EXPECT_TRUE(parseArguments({"--version"}).version);
    EXPECT_FALSE(parseArguments({"--version"}).arguments);
}

TEST(ArgumentsHelp, NoCommandOrHelpAsksForTheWholeHelp) {
    EXPECT_TRUE(parseArguments({}).generalHelp);
    EXPECT_TRUE(parseArguments({"--help"}).generalHelp);
}

// The whole help names every command and every option; each command's help its own.
TEST(ArgumentsHelp, NamesEveryCommandAndOption) {
    const std::string help = generalHelp();
    for (const char* word : {"ports",
                             "scan PORT",
                             "read PORT ADDR",
                             "watch PORT ADDR...",
                             "set-address PORT OLD NEW",
                             "set-line PORT ADDR",
                             "--trace",
                             "--baud",
                             "--parity",
                             "--json",
                             "--timeout-ms",
                             "--help",
                             "--from",
                             "--to",
                             "--fast",
                             "--sweep",
                             "--period-ms",
                             "--count",
                             "--csv",
                             "--line-baud",
                             "--line-parity",
                             "tcp://HOST:PORT",
                             "Exit status"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    const std::pair<Command, const char*> own[] = {
        {Command::Ports, "orvell-cli ports"}, {Command::Scan, "--sweep"},
        {Command::Read, "compensation"},      {Command::Watch, "--csv"},
        {Command::SetAddress, "NEW"},         {Command::SetLine, "--line-parity"}};
    for (const auto& [command, word] : own) {
        EXPECT_NE(commandHelp(command).find(word), std::string::npos) << word;
    }
}

}  // namespace
}  // namespace orvell::cli
