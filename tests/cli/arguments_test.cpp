/*
 * Checks how a command line becomes a filled Arguments, one exact error line, or a request for
 * help or the version. Two parameterised tests carry most of the work: each row of a GoodCase
 * table runs through the body of ArgumentsRead, each row of a BadCase table through that of
 * ArgumentsRefused, and the instantiations only supply rows. The bodies hand the row's words to
 * parseArguments and compare what it returns. The plain tests at the end cover a line built in a
 * loop, the version and the help texts, which are searched for words and not compared whole. No
 * state passes from one test to another.
 */
#include "cli/arguments/arguments.h"

#include <gtest/gtest.h>

#include "cli/output/help_text.h"

namespace orvell::cli {
namespace {

using namespace std::chrono_literals;

// One accepted command line. The words in args start after the program's name. The name becomes
// the end of the test's name, so it has to be made of characters googletest accepts there and must
// not occur twice within one instantiation.
struct GoodCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void(Arguments&)> expect;  // turns the defaults into what is expected
};

// Empty on purpose: it only ties the GoodCase rows to one test body, so that the instantiations
// Table, Registers and Hold can share it.
class ArgumentsRead : public testing::TestWithParam<GoodCase> {};

TEST_P(ArgumentsRead, IntoTheirFields) {
    const ParsedArguments parsed = parseArguments(GetParam().args);
    // This has to be an ASSERT: the comparison further down dereferences parsed.arguments, which
    // must not happen after a refusal. The parser's own error line is printed with the failure.
    ASSERT_TRUE(parsed.arguments) << parsed.error;
    // Starts from the defaults, so a row writes down only the fields its words change; a field the
    // row leaves out is thereby expected to keep its default.
    Arguments expected;
    GetParam().expect(expected);
    // Compares whole structs and not just the fields the row names, so an option that also changes
    // some other compared field fails here.
    EXPECT_EQ(*parsed.arguments, expected);
}

// Table is the prefix of the test names, as in Table/ArgumentsRead.IntoTheirFields/Ports. The
// Ports row sets no command, so it passes only while a default Arguments already stands at the
// command that "ports" selects.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentsRead,
    testing::Values(GoodCase{"Ports", {"ports", "--json"}, [](Arguments& a) { a.json = true; }},
                    GoodCase{"OptionsBeforeTheCommand",
                             {"--json", "--baud", "19200", "--timeout-ms=50", "read", "COM1", "3"},
                             [](Arguments& a) {
                                 // Options may stand before the command, and a value may follow
                                 // its option as the next word or after an equals sign. The parser
                                 // has to know that --baud takes a value, or 19200 would be taken
                                 // for the command.
                                 a.command = Command::Read;
                                 a.portText = "COM1";
                                 // A COMn port is held as its number with an empty text, here {1,
                                 // ""}. Device paths and gateways are held the other way round, as
                                 // 0 and the text: {0, "/dev/ttyUSB0"} in the WatchToCsv row.
                                 a.port = {1, ""};
                                 a.addresses = {3};
                                 a.json = true;
                                 // Only the baud rate is set, because no --parity was given; the
                                 // parity keeps its default.
                                 a.line.baudRate = 19200;
                                 a.timeout = std::chrono::milliseconds{50};
                             }},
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
                                 // Odd parity is stored as 1. The set-line row shows even as 2,
                                 // and a line with no parity option has 0.
                                 a.line = {4800, 1};
                                 a.timeout = 35ms;
                             }},
                    GoodCase{"ScanIdentifying",
                             {"scan", "COM3", "--fast", "--identify"},
                             [](Arguments& a) {
                                 // Without --from and --to the row names neither field, so both
                                 // ends of the scan must keep their defaults. The flag --identify
                                 // belongs to scan: the IdentifyOutsideAScan row has read refuse
                                 // it.
                                 a.command = Command::Scan;
                                 a.portText = "COM3";
                                 a.port = {3, ""};
                                 a.fast = true;
                                 a.identify = true;
                             }},
                    GoodCase{"ModbusTcpGatewayOnItsDefaultPort",
                             {"regs", "mbtcp://[fe80::1]", "9", "0"},
                             [](Arguments& a) {
                                 a.command = Command::Regs;
                                 a.portText = "mbtcp://[fe80::1]";
                                 // The gateway's text is kept as typed, and the default port is
                                 // not written into it. The square brackets keep the colons of the
                                 // IPv6 address from being read as the start of a port number.
                                 a.port = {0, "mbtcp://[fe80::1]"};
                                 a.addresses = {9};
                                 // COUNT is left out and no format is given, so one value fills
                                 // one register. The RegsOfAFloat row gets 2 in the same way.
                                 a.registerCount = 1;
                             }},
                    GoodCase{"Info",
                             {"info", "COM2", "9", "--json", "--trace", "--timeout-ms", "80"},
                             [](Arguments& a) {
                                 // The line carries flags and a timeout after both operands, and
                                 // --trace is accepted here although listen refuses it.
                                 a.command = Command::Info;
                                 a.portText = "COM2";
                                 a.port = {2, ""};
                                 a.addresses = {9};
                                 a.json = true;
                                 a.trace = true;
                                 a.timeout = 80ms;
                             }},
                    GoodCase{"WatchToCsv",
                             {"watch", "/dev/ttyUSB0", "1", "247", "--csv", "-", "--count", "5",
                              "--period-ms", "250"},
                             [](Arguments& a) {
                                 a.command = Command::Watch;
                                 a.portText = "/dev/ttyUSB0";
                                 a.port = {0, "/dev/ttyUSB0"};
                                 // Unlike read, watch takes a list of addresses. The two used here
                                 // are the ends of the permitted range 1 to 247, so neither limit
                                 // may be off by one.
                                 a.addresses = {1, 247};
                                 // A lone hyphen is a value here and not an option; it means
                                 // standard output, which is why the CsvAndJsonOnStandardOutput
                                 // row refuses it together with --json.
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
                                 // For set-line, --baud and --parity land in newLine and must not
                                 // touch line, although the same two options fill line for scan.
                                 a.newLine = {19200, 2};
                                 // The option --line-baud fills line instead. With no
                                 // --line-parity its parity stays 0, and the even parity meant for
                                 // the instrument must not leak into it.
                                 a.line = {2400, 0};
                             }},
                    GoodCase{"AttachedValues",
                             {"read", "COM3", "7", "--baud=19200", "--timeout-ms=40",
                              "--no-temperature"},
                             [](Arguments& a) {
                                 a.command = Command::Read;
                                 a.portText = "COM3";
                                 a.port = {3, ""};
                                 a.addresses = {7};
                                 // The same field as in the row with separate words, reached
                                 // through --baud=19200. The parser has to cut the word at the
                                 // equals sign before it looks up the option.
                                 a.line = {19200, 0};
                                 a.timeout = 40ms;
                                 a.noTemperature = true;
                             }},
                    // commission: --baud and --parity are the settings to give; a half not
                    // given stays as the factory's.
                    GoodCase{"Commission",
                             {"commission", "COM1", "--addresses", "11-13,20", "--baud", "19200",
                              "--factory-address", "2", "--factory-parity", "even", "--report",
                              "r.csv", "--period-ms", "100"},
                             [](Arguments& a) {
                                 a.command = Command::Commission;
                                 a.portText = "COM1";
                                 a.port = {1, ""};
                                 // The list is expanded in the order given, with both ends of a
                                 // range included: "11-13,20" becomes 11, 12, 13 and 20.
                                 a.addresses = {11, 12, 13, 20};
                                 // These are the factory's settings, on which a new transmitter is
                                 // first met. No --factory-baud was given, so the rate is 9600;
                                 // --factory-parity even gives the 2.
                                 a.line = {9600, 2};
                                 // The rate comes from --baud. No --parity was given, so the 2 is
                                 // carried over from the factory's line above; this can be settled
                                 // only after both sets of options have been read.
                                 a.newLine = {19200, 2};
                                 a.factoryAddress = 2;
                                 a.reportPath = "r.csv";
                                 a.period = 100ms;
                             }},
                    GoodCase{"CommissionAsksTwiceASecond",
                             {"commission", "COM1", "--addresses", "11", "--factory-baud", "4800"},
                             [](Arguments& a) {
                                 a.command = Command::Commission;
                                 a.portText = "COM1";
                                 a.port = {1, ""};
                                 a.addresses = {11};
                                 a.line = {4800, 0};
                                 // Neither --baud nor --parity was given, so both halves follow
                                 // the factory's line, {4800, 0}, and the transmitter's settings
                                 // stay as they are.
                                 a.newLine = {4800, 0};
                                 // No --period-ms is on the line, so the half second is the period
                                 // commission takes for itself. The Commission row shows that an
                                 // option overrides it with 100 ms.
                                 a.period = 500ms;
                             }},
                    // Help asked for anywhere is given, whatever else is wrong.
                    GoodCase{"ShortHelpAfterAFault",
                             {"scan", "--frob", "-h"},
                             [](Arguments& a) {
                                 // The command is kept although --frob is unknown and PORT is
                                 // missing, so that the help shown can be that of scan. The search
                                 // for -h must therefore not end at the first fault.
                                 a.command = Command::Scan;
                                 a.help = true;
                             }},
                    GoodCase{"CommandHelp",
                             {"read", "--help"},
                             [](Arguments& a) {
                                 // The missing PORT and ADDR are no error once help is asked for,
                                 // and the command has to be recorded for the same reason as
                                 // above.
                                 a.command = Command::Read;
                                 a.help = true;
                             }}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The registers of any device and the listener; the trace of a command that talks to a device.
INSTANTIATE_TEST_SUITE_P(
    Registers, ArgumentsRead,
    testing::Values(
        // COUNT is one value's registers unless given; START may be hex.
        GoodCase{"RegsOfAFloat",
                 {"regs", "COM1", "9", "0x0100", "--format", "float", "--trace"},
                 [](Arguments& a) {
                     a.command = Command::Regs;
                     a.portText = "COM1";
                     a.port = {1, ""};
                     a.addresses = {9};
                     // The hex START 0x0100 is register 256. The option for the format comes later
                     // on the line than the operands, so the count cannot be fixed while the
                     // operands are being read.
                     a.firstRegister = 0x0100;
                     // A 32-bit float takes two registers of 16 bits, so a COUNT left out means 2
                     // here and not 1.
                     a.registerCount = 2;
                     a.format = RegisterFormat::Float32;
                     a.trace = true;
                 }},
        GoodCase{"RegsOfInputRegisters",
                 {"regs", "COM1", "247", "65411", "125", "--input"},
                 [](Arguments& a) {
                     a.command = Command::Regs;
                     a.portText = "COM1";
                     a.port = {1, ""};
                     a.addresses = {247};
                     // The largest read that still fits: 125 registers from 65411 end at 65411 +
                     // 124 = 65535, the last register there is. One register more would break both
                     // the limit of a read and the end of the table.
                     a.firstRegister = 65411;
                     a.registerCount = 125;
                     a.table = RegisterTable::Input;
                 }},
        // Each value fills the registers its format takes; a negative value is
        // an operand, not an option.
        GoodCase{"WriteRegsOfSignedValues",
                 {"write-regs", "COM1", "9", "8", "-2", "70000", "--format=int32", "--multiple"},
                 [](Arguments& a) {
                     a.command = Command::WriteRegs;
                     a.portText = "COM1";
                     a.port = {1, ""};
                     a.addresses = {9};
                     a.firstRegister = 8;
                     a.format = RegisterFormat::Int32;
                     // Two registers for each int32, the high half first. The value -2 is
                     // 0xFFFFFFFE and gives 0xFFFF, 0xFFFE; 70000 is 0x00011170 and gives 0x0001,
                     // 0x1170. Since --format stands after the values, they can be turned into
                     // registers only when the whole line has been read.
                     a.values = {0xFFFF, 0xFFFE, 0x0001, 0x1170};
                     a.multiple = true;
                 }},
        GoodCase{"ListenToCsv",
                 {"listen", "COM2", "--csv", "bus.csv", "--baud", "115200", "--timeout-ms", "250"},
                 [](Arguments& a) {
                     a.command = Command::Listen;
                     a.portText = "COM2";
                     a.port = {2, ""};
                     // The row expects no addresses, since listen names a port and no instrument.
                     // The CSV goes to a named file here, where WatchToCsv uses the hyphen.
                     a.csvPath = "bus.csv";
                     a.line = {115200, 0};
                     a.timeout = 250ms;
                 }},
        GoodCase{"ReadTraced",
                 {"read", "COM3", "7", "--trace"},
                 [](Arguments& a) {
                     a.command = Command::Read;
                     a.portText = "COM3";
                     a.port = {3, ""};
                     a.addresses = {7};
                     // Shows that --trace is not confined to the register commands.
                     a.trace = true;
                 }}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// hold: the minutes may have a fraction; the drop is in the value's unit or per cent.
INSTANTIATE_TEST_SUITE_P(
    Hold, ArgumentsRead,
    testing::Values(GoodCase{"HoldInTheValuesUnit",
                             {"hold", "COM2", "17", "--minutes", "10", "--max-drop", "0.5",
                              "--report", "hold.csv", "--period-ms", "500"},
                             [](Arguments& a) {
                                 a.command = Command::Hold;
                                 a.portText = "COM2";
                                 a.port = {2, ""};
                                 a.addresses = {17};
                                 a.minutes = 10;
                                 // A plain number is a drop in the value's own unit, so
                                 // maxDropPercent is left at its default.
                                 a.maxDrop = 0.5;
                                 a.reportPath = "hold.csv";
                                 a.period = 500ms;
                             }},
                    GoodCase{"HoldInPerCent",
                             {"hold", "COM2", "17", "--minutes=0.05", "--max-drop=1.5%", "--json"},
                             [](Arguments& a) {
                                 a.command = Command::Hold;
                                 a.portText = "COM2";
                                 a.port = {2, ""};
                                 a.addresses = {17};
                                 // The least time accepted, 0.05 of a minute or 3 seconds; the
                                 // HoldTooShort row refuses 0.01. The comparison is exact, so the
                                 // text has to be read to the same double as this literal.
                                 a.minutes = 0.05;
                                 // The per cent sign is taken off and the number kept as typed,
                                 // 1.5 and not 0.015. Code that uses maxDrop has to look at
                                 // maxDropPercent to know which of the two meanings holds.
                                 a.maxDrop = 1.5;
                                 a.maxDropPercent = true;
                                 a.json = true;
                             }}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// One refused command line with the full text of its error. A change in the wording of a message
// needs the same change in its row.
struct BadCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;
};

// Empty like ArgumentsRead, and for the same reason: several instantiations share one body.
class ArgumentsRefused : public testing::TestWithParam<BadCase> {};

// A refusal must both leave the arguments unset and give exactly the expected line. Both are
// EXPECTs, so a failure of one does not hide the other.
TEST_P(ArgumentsRefused, WithALineNamingTheFault) {
    const ParsedArguments parsed = parseArguments(GetParam().args);
    EXPECT_FALSE(parsed.arguments);
    EXPECT_EQ(parsed.error, GetParam().error);
}

// Faults of one word, and of words that clash. An address that is a number out of range, such as
// 248, is worded differently from one that is no plain number, such as +3 or abc; 3-17 also gets a
// hint that ranges go to --addresses. Some rows need the whole line: --from 9 is fine until --to 8
// is known, and the list 11-20 is fine until the factory address 12 turns out to lie in it.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentsRefused,
    testing::Values(
        BadCase{"UnknownCommand", {"probe"}, "unknown command probe (see orvell-cli --help)"},
        BadCase{"AddressZero", {"read", "COM1", "0"}, "slave address 0 is outside 1..247"},
        BadCase{"IdentifyOutsideAScan",
                {"read", "COM1", "3", "--identify"},
                "read takes no option --identify"},
        BadCase{"InfoWithoutAddress",
                {"info", "COM1"},
                "info: ADDR missing (orvell-cli info PORT ADDR; see orvell-cli info --help)"},
        BadCase{"Address248", {"watch", "COM1", "3", "248"}, "slave address 248 is outside 1..247"},
        BadCase{"AddressSigned",
                {"read", "COM1", "+3"},
                "slave address +3 is not a number from 1 to 247"},
        BadCase{"AddressNotANumber",
                {"read", "COM1", "abc"},
                "slave address abc is not a number from 1 to 247"},
        BadCase{"AddressRange",
                {"read", "COM1", "3-17"},
                "slave address 3-17 is not a number from 1 to 247: one address here (a list or "
                "range goes to --addresses)"},
        BadCase{"CsvAndJsonOnStandardOutput",
                {"watch", "COM1", "3", "--csv", "-", "--json"},
                "--csv - and --json both want standard output: give --csv a file, or leave out "
                "--json"},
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
                "port COM0 is none of COMn, a device path (/dev/ttyUSB0, ./com1), "
                "tcp://HOST:PORT or mbtcp://HOST[:PORT]"},
        BadCase{"GatewayWithoutPort",
                {"read", "tcp://host", "1"},
                "port tcp://host is none of COMn, a device path (/dev/ttyUSB0, ./com1), "
                "tcp://HOST:PORT or mbtcp://HOST[:PORT]"},
        BadCase{"ModbusTcpGatewayWithPortZero",
                {"read", "mbtcp://host:0", "1"},
                "port mbtcp://host:0 is none of COMn, a device path (/dev/ttyUSB0, ./com1), "
                "tcp://HOST:PORT or mbtcp://HOST[:PORT]"},
        BadCase{"MissingValue", {"scan", "COM1", "--baud"}, "--baud wants a value"},
        BadCase{
            "OptionOfAnother", {"read", "COM1", "1", "--sweep"}, "read takes no option --sweep"},
        BadCase{"TooFewOperands",
                {"set-address", "COM1", "3"},
                "set-address: NEW missing (orvell-cli set-address PORT OLD NEW; see orvell-cli "
                "set-address --help)"},
        BadCase{"TooManyOperands",
                {"read", "COM1", "3", "4"},
                "read: 4 is one operand too many (orvell-cli read PORT ADDR; see orvell-cli read "
                "--help)"},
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
        BadCase{"CommissionWithoutAList",
                {"commission", "COM1", "--baud", "19200"},
                "commission needs --addresses, the addresses to give (e.g. 11-30)"},
        BadCase{"CommissionListOutside",
                {"commission", "COM1", "--addresses", "240-250"},
                "address list 240-250: '240-250' is neither an address from 1 to 247 nor a "
                "range A-B of them"},
        BadCase{"CommissionListHoldsTheFactoryAddress",
                {"commission", "COM1", "--addresses", "11-20", "--factory-address", "12"},
                "the address list holds the factory address 12: every new transmitter answers "
                "there"},
        BadCase{"CommissionUnknownFactoryBaud",
                {"commission", "COM1", "--addresses", "11", "--factory-baud", "14400"},
                "unknown baud rate 14400 (1200, 2400, 4800, 9600, 19200, 57600 or 115200)"},
        BadCase{
            "CommissionAddressOperand",
            {"commission", "COM1", "11", "--addresses", "12"},
            "commission: 11 is one operand too many (orvell-cli commission PORT; see orvell-cli "
            "commission --help)"},
        BadCase{"ZeroPeriod",
                {"watch", "COM1", "3", "--period-ms", "0"},
                "--period-ms wants a number from 1 to 86400000, not 0"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The rows sit at the edges: 126 registers is one above what a read takes, and two registers from
// 65535 would end at 65535 + 2 - 1 = 65536. A START of 0x10000 is a number and is reported in
// decimal as 65536, while 0x alone has no digits and is reported as typed. Three registers are
// within a read's limit but leave a float with half a value.
INSTANTIATE_TEST_SUITE_P(
    Registers, ArgumentsRefused,
    testing::Values(
        // The Modbus standard's limits, as the protocol core words them.
        BadCase{"RegsTooMany",
                {"regs", "COM1", "3", "0", "126"},
                "126 registers: a read takes 1 to 125"},
        BadCase{"RegsPastTheLast",
                {"regs", "COM1", "3", "65535", "2"},
                "registers 65535 to 65536 run past 65535"},
        BadCase{"RegsFirstOutside",
                {"regs", "COM1", "3", "0x10000"},
                "first register 65536 is outside 0 to 65535"},
        BadCase{"RegsStartNoNumber",
                {"regs", "COM1", "3", "0x"},
                "register 0x is no number (decimal, or hex as 0x...)"},
        BadCase{"RegsOddCountOfFloats",
                {"regs", "COM1", "3", "0", "3", "--format", "float"},
                "3 registers: float takes two for each value"},
        BadCase{"UnknownFormat",
                {"regs", "COM1", "3", "0", "--format", "double"},
                "unknown format double (uint16, int16, hex, float, uint32, int32, float-swapped, "
                "uint32-swapped, int32-swapped)"},
        BadCase{"WriteValueOutsideTheFormat",
                {"write-regs", "COM1", "3", "0", "65536"},
                "\"65536\" is outside 0 to 65535 (uint16)"},
        BadCase{"WriteWithoutValues",
                {"write-regs", "COM1", "3", "0"},
                "write-regs: VALUE missing (orvell-cli write-regs PORT ADDR START VALUE...; see "
                "orvell-cli write-regs --help)"},
        BadCase{"InputRegistersAreNotWritten",
                {"write-regs", "COM1", "3", "0", "1", "--input"},
                "write-regs takes no option --input"},
        BadCase{"ListenSendsNothingToTrace",
                {"listen", "COM1", "--trace"},
                "listen takes no option --trace"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// 62 floats are 124 registers, one more than a write may take.
INSTANTIATE_TEST_SUITE_P(
    Hold, ArgumentsRefused,
    testing::Values(
        BadCase{"HoldWithoutMinutes",
                {"hold", "COM1", "3", "--max-drop", "1"},
                "hold needs --minutes and --max-drop, how long to hold and the drop allowed "
                "(e.g. --minutes 10 --max-drop 0.5, or --max-drop 1%)"},
        BadCase{"HoldOfTwoAddresses",
                {"hold", "COM1", "3", "4", "--minutes", "1", "--max-drop", "1"},
                "hold: 4 is one operand too many (orvell-cli hold PORT ADDR; see orvell-cli hold "
                "--help)"},
        BadCase{"HoldTooLong",
                {"hold", "COM1", "3", "--minutes", "121", "--max-drop", "1"},
                "--minutes wants a number of minutes from 0.05 to 120, not 121"},
        BadCase{"HoldTooShort",
                {"hold", "COM1", "3", "--minutes", "0.01", "--max-drop", "1"},
                "--minutes wants a number of minutes from 0.05 to 120, not 0.01"},
        BadCase{"HoldNoNumber",
                {"hold", "COM1", "3", "--minutes", "nan", "--max-drop", "1"},
                "--minutes wants a number of minutes from 0.05 to 120, not nan"},
        BadCase{"HoldNegativeDrop",
                {"hold", "COM1", "3", "--minutes", "1", "--max-drop", "-1"},
                "--max-drop wants a drop in the value's unit, or a per cent (1%), not -1"},
        BadCase{"HoldPerCentAbove100",
                {"hold", "COM1", "3", "--minutes", "1", "--max-drop", "101%"},
                "--max-drop wants a per cent from 0 to 100%, not 101"},
        BadCase{"HoldTakesNoCount",
                {"hold", "COM1", "3", "--minutes", "1", "--max-drop", "1", "--count", "3"},
                "hold takes no option --count"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A plain TEST, since its 62 values are easier to build in a loop than to write in a row. It runs
// as ArgumentsRefused with no prefix, so it does not clash with the table's tests, which run as
// Table/ArgumentsRefused and the like.
TEST(ArgumentsRefused, AWriteOfMoreRegistersThanTheStandardAllows) {
    std::vector<std::string> args{"write-regs", "COM1", "3", "0", "--format", "float"};
    // With two registers for each float, 61 values would make 122 and stay within the limit of
    // 123, so 62 is the smallest number of floats that is refused. The values themselves do not
    // matter.
    for (int value = 1; value <= 62; ++value) {
        args.push_back(std::to_string(value));
    }
    EXPECT_EQ(parseArguments(args).error, "124 registers: a write takes 1 to 123");
}

// The version is a flag of the result and not a command, so no arguments come with it and a caller
// has to test the flag before it treats empty arguments as an error.
TEST(ArgumentsHelp, VersionIsAskedForAlone) {
    EXPECT_TRUE(parseArguments({"--version"}).version);
    EXPECT_FALSE(parseArguments({"--version"}).arguments);
}

// With no command before it, --help sets generalHelp. After a command it sets the help field of
// the arguments instead, as the CommandHelp row shows.
TEST(ArgumentsHelp, HelpAsksForTheWholeHelp) {
    EXPECT_TRUE(parseArguments({"--help"}).generalHelp);
}

// No command at all is a usage error of one line that names the commands, not the whole help.
TEST(ArgumentsHelp, NoCommandIsAUsageError) {
    const ParsedArguments parsed = parseArguments({});
    EXPECT_FALSE(parsed.generalHelp);
    EXPECT_FALSE(parsed.arguments);
    // Only the start is compared: the names of the commands follow it, and a new command should
    // not break this test.
    EXPECT_TRUE(parsed.error.starts_with("a command is missing: orvell-cli COMMAND [OPTIONS]"))
        << parsed.error;
}

// The whole help names every command and every option; each command's help its own.
TEST(ArgumentsHelp, NamesEveryCommandAndOption) {
    const std::string help = generalHelp();
    // The words are looked for as exact substrings, so an entry with operands, such as "commission
    // PORT --addresses LIST", has to stand in the help unbroken, with single spaces and on one
    // line.
    for (const char* word : {"ports",
                             "scan PORT",
                             "read PORT ADDR",
                             "watch PORT ADDR...",
                             "set-address PORT OLD NEW",
                             "set-line PORT ADDR",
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
                             "commission PORT --addresses LIST",
                             "--factory-address",
                             "--factory-baud",
                             "--factory-parity",
                             "--report",
                             "hold PORT ADDR --minutes M --max-drop D",
                             "info PORT ADDR",
                             "--identify",
                             "--max-drop D",
                             "tcp://HOST:PORT",
                             "Exit status"}) {
        // An EXPECT lets the loop go on, so one run names each missing word.
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    // One telling word for each command, to show that commandHelp picks the text by command. A new
    // command needs an entry here and its synopsis in the list above.
    const std::pair<Command, const char*> own[] = {
        {Command::Ports, "orvell-cli ports"},  {Command::Scan, "--sweep"},
        {Command::Read, "compensation"},       {Command::Watch, "--csv"},
        {Command::SetAddress, "NEW"},          {Command::SetLine, "--line-parity"},
        {Command::Commission, "--report FILE"}, {Command::Hold, "--minutes M"},
        {Command::Info, "report server ID"}};
    for (const auto& [command, word] : own) {
        EXPECT_NE(commandHelp(command).find(word), std::string::npos) << word;
    }
}

// The same two searches for the commands that work on registers, the listener and the options they
// brought, again by exact substrings.
TEST(ArgumentsHelp, NamesTheRegisterCommandsTheTraceAndTheListener) {
    const std::string help = generalHelp();
    for (const char* word :
         {"regs PORT ADDR START [COUNT]", "write-regs PORT ADDR START VALUE...", "listen PORT",
          "--trace", "--format", "float-swapped", "--input", "--multiple"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    // Pairs in an array and not a map, because Regs and WriteRegs each appear twice. The SetLine
    // entry checks that --trace is also described for a command outside the register group.
    const std::pair<Command, const char*> own[] = {
        {Command::Regs, "--input"},         {Command::Regs, "--trace"},
        {Command::WriteRegs, "--multiple"}, {Command::WriteRegs, "int32-swapped"},
        {Command::Listen, "never sends"},   {Command::SetLine, "--trace"}};
    for (const auto& [command, word] : own) {
        EXPECT_NE(commandHelp(command).find(word), std::string::npos) << word;
    }
}

}  // namespace
}  // namespace orvell::cli
