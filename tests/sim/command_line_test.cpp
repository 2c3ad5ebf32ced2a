/*
 * Feeds argument lists to parseCommandLine and compares the action, bus description and error text
 * that come back with literal values. Tests that expect a bus to run assert Action::Run before
 * they look at the fields, and stream line.error so that a refusal shows its reason. Options left
 * out matter as much as those given, since several tests check the defaults that remain. Refused
 * lines come from a table of BadCase rows, which pass through one parameterised test. The tests
 * share no state, so they can run in any order.
 */
#include "sim/command_line.h"

#include <gtest/gtest.h>

#include <ostream>

namespace orvell::sim {
namespace {

using Action = CommandLine::Action;

// Two slaves stand side by side: the bare 5 must keep its defaults while 9 overrides them, so a
// setting that leaked from one to the other would show.
TEST(CommandLine, ReadsTheFullExample) {
    // The two neighbouring literals that start with "9:pressure" and "echo=old" join into one
    // argument, as the comma between them is inside the quotes. A comma outside would split the
    // settings in two.
    const auto line = parseCommandLine(
        {"--link",
         "/tmp/ports/COM1",
         "--slave",
         "5",
         "--slave",
         "9:pressure=250.5,temperature=21.0,leak=0.25,parity=even,baud=19200,latency=40..80,"
         "echo=old,aa=no,cut=silence,wake=400",
         "--fault",
         "9:silent",
         "--pace",
         "--strict-line",
         "--bursts",
         "16",
         "--control",
         "-",
         "--master",
         "9:3:0:2",
         "--master",
         "5:04:1:1",
         "--master-period",
         "500",
         "--master-timeout",
         "50",
         "--master-query",
         "3",
         "--tap",
         "/tmp/tap",
         "--log",
         "/tmp/bus.log",
         "--exit-with-pid",
         "4321",
         "--seed",
         "99"});
    ASSERT_EQ(line.action, Action::Run) << line.error;
    EXPECT_EQ(line.bus.endpoint, (EndpointSpec{EndpointSpec::Kind::Link, "/tmp/ports/COM1"}));
    // This has to be an ASSERT: an EXPECT would carry on after a failure and index past the end of
    // the vector below.
    ASSERT_EQ(line.bus.transmitters.size(), 2U);
    const Transmitter& first = line.bus.transmitters[0];
    EXPECT_EQ(first.address, 5);
    // The default follows the address, so slave 5 starts at 100 + 5 = 105.
    EXPECT_EQ(first.basePressure, 105.0F) << "default: 100 + address";
    EXPECT_EQ(first.parityCode, kParityNone);
    EXPECT_EQ(first.baudCode, kFactoryBaudCode);
    EXPECT_EQ(first.latency, Latency{}) << "default: at once";
    EXPECT_EQ(first.addressEcho, AddressEcho::FromNewAddress);
    EXPECT_TRUE(first.knowsTemperatureQuery);
    EXPECT_EQ(first.cutting, FrameCutting::ByLengthAndSilence);
    EXPECT_EQ(first.wakeDelay, std::chrono::milliseconds{0}) << "default: awake";
    EXPECT_EQ(first.faults, Faults{});
    const Transmitter& second = line.bus.transmitters[1];
    EXPECT_EQ(second.address, 9);
    // 250.5, 21.0 and 0.25 have exact binary forms, so plain equality will do and no tolerance is
    // needed.
    EXPECT_EQ(second.basePressure, 250.5F);
    EXPECT_EQ(second.temperature, 21.0F);
    EXPECT_EQ(second.leakPerMinute, 0.25F);
    EXPECT_EQ(second.parityCode, kParityEven);
    // A transmitter holds its baud rate as a code: 19200 is stored as 4. The gateway's
    // LineSettings, in a later test, holds the rate itself.
    EXPECT_EQ(second.baudCode, 4);
    EXPECT_EQ(second.latency,
              (Latency{std::chrono::milliseconds{40}, std::chrono::milliseconds{80}}));
    EXPECT_EQ(second.addressEcho, AddressEcho::FromOldAddress);
    EXPECT_FALSE(second.knowsTemperatureQuery);
    EXPECT_EQ(second.cutting, FrameCutting::BySilenceAlone);
    EXPECT_EQ(second.wakeDelay, std::chrono::milliseconds{400});
    // The fault finds its transmitter by address: 9:silent lands here, while slave 5 was checked
    // above to have none.
    EXPECT_EQ(second.faults, Faults{.silent = true});
    EXPECT_TRUE(line.bus.pace);
    EXPECT_TRUE(line.bus.strictLine);
    EXPECT_EQ(line.bus.bursts, std::chrono::milliseconds{16});
    // A lone dash is taken as the value of --control, not as an unknown option.
    EXPECT_EQ(line.controlPath, "-");
    // The polls keep the order of the --master options. The leading zero in 5:04:1:1 makes no
    // difference: the function is 4. After the polls come the period, the timeout and the query,
    // here 500 ms, 50 ms and 3.
    EXPECT_EQ(line.bus.plc, (PlcPlan{{{9, 3, 0, 2}, {5, 4, 1, 1}},
                                     std::chrono::milliseconds{500},
                                     std::chrono::milliseconds{50},
                                     3}));
    EXPECT_EQ(line.bus.tapPath, "/tmp/tap");
    EXPECT_EQ(line.logPath, "/tmp/bus.log");
    EXPECT_EQ(line.exitWithPid, 4321);
    EXPECT_EQ(line.bus.seed, 99U);
}

// The first --fault comes before the --slave it names, so the parser must not insist on that
// order. silent is missing from this list; the full example covers it.
TEST(CommandLine, ReadsEveryFaultAndTheEqualsForm) {
    const auto line =
        parseCommandLine({"--device=/dev/ttyUSB1", "--fault=7:noise=2,delay=50,short=2",
                          "--slave=7", "--fault", "7:exception=4,badcrc,locked,stuck"});
    ASSERT_EQ(line.action, Action::Run) << line.error;
    // Only the first equals sign parts an option from its value. In --fault=7:noise=2 the second
    // one belongs to the fault, or noise would be lost.
    EXPECT_EQ(line.bus.endpoint, (EndpointSpec{EndpointSpec::Kind::Device, "/dev/ttyUSB1"}));
    ASSERT_EQ(line.bus.transmitters.size(), 1U);
    // Two --fault options for one address add up: noise, delay and short come from the first, the
    // rest from the second. Members not named in the initialiser keep their defaults, so the
    // comparison also shows that silent stayed off. Designated initialisers must follow the order
    // in which Faults declares its members.
    EXPECT_EQ(line.bus.transmitters[0].faults, (Faults{.badCrc = true,
                                                       .noiseBytes = 2,
                                                       .delay = std::chrono::milliseconds{50},
                                                       .shortByteCount = 2,
                                                       .exceptionCode = 4,
                                                       .locked = true,
                                                       .stuck = true}));
    EXPECT_FALSE(line.bus.pace);
    EXPECT_EQ(line.bus.bursts, std::chrono::milliseconds{0}) << "handed over at once";
    // Without --master the plan tests false, and without --exit-with-pid the pid does too.
    EXPECT_FALSE(line.bus.plc);
    EXPECT_EQ(line.bus.tapPath, "");
    EXPECT_FALSE(line.exitWithPid);
}

// A new transmitter comes at the factory address, where one may already be.
TEST(CommandLine, TakesTwoAtOneAddressAndFaultsBoth) {
    const auto line = parseCommandLine(
        {"--link", "a", "--slave", "1", "--slave", "1:pressure=50", "--fault", "1:delay=5"});
    ASSERT_EQ(line.action, Action::Run) << line.error;
    // The second slave at address 1 is neither refused nor merged with the first. Command line
    // order is kept, so index 1 is the one given pressure=50.
    ASSERT_EQ(line.bus.transmitters.size(), 2U);
    EXPECT_EQ(line.bus.transmitters[1].basePressure, 50.0F);
    for (const Transmitter& transmitter : line.bus.transmitters) {
        EXPECT_EQ(transmitter.faults.delay, std::chrono::milliseconds{5});
    }
}

TEST(CommandLine, ReadsAFixedLatency) {
    const auto line = parseCommandLine({"--link", "a", "--slave", "5:latency=60"});
    ASSERT_EQ(line.action, Action::Run) << line.error;
    // A single number fills both ends of the range: latency=60 gives {60, 60}.
    EXPECT_EQ(line.bus.transmitters[0].latency,
              (Latency{std::chrono::milliseconds{60}, std::chrono::milliseconds{60}}));
}

TEST(CommandLine, HelpWinsOverEverythingElse) {
    // Slave address 0 is refused in the table below, yet --help wins even though it comes after
    // the mistake. None of these lines names an endpoint either, which would otherwise make them
    // fail.
    EXPECT_EQ(parseCommandLine({"--slave", "0", "--help"}).action, Action::Help);
    EXPECT_EQ(parseCommandLine({"-h"}).action, Action::Help);
    EXPECT_EQ(parseCommandLine({"--slave", "3", "--version"}).action, Action::Version);
    EXPECT_NE(usage().find("--exit-with-pid"), std::string::npos);
}

// One refused line: the arguments and a fragment that its error must contain. The fragment is
// searched for, not compared, so the wording around it may change.
struct BadCase {
    std::vector<std::string> args;
    const char* says;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of BadCase.
// Without it a failing row would be shown as raw bytes rather than as its arguments.
void PrintTo(const BadCase& c, std::ostream* os) {
    for (const std::string& arg : c.args) {
        *os << arg << ' ';
    }
}

TEST(CommandLine, ListensAtHostAndPort) {
    const auto line = parseCommandLine({"--listen", "127.0.0.1:0", "--slave", "5"});
    ASSERT_EQ(line.action, Action::Run) << line.error;
    // The endpoint text is kept as written, with port 0 accepted.
    EXPECT_EQ(line.bus.endpoint, (EndpointSpec{EndpointSpec::Kind::Listen, "127.0.0.1:0"}));
    EXPECT_EQ(line.bus.busy, BusyPolicy::Close);
    EXPECT_FALSE(line.bus.gatewayLine) << "the first slave's";
    EXPECT_FALSE(line.bus.absentException) << "an absent device goes unanswered";
}

TEST(CommandLine, ReadsTheGatewaysWaysAndLine) {
    // Several is left out because it is refused with --listen; the Modbus TCP test covers it.
    for (const auto& [text, policy] :
         {std::pair{"close", BusyPolicy::Close}, std::pair{"refuse", BusyPolicy::Refuse},
          std::pair{"replace", BusyPolicy::Replace}}) {
        // The std::string is needed because two character pointers cannot be added. The result is
        // one argument such as --busy=close, so the equals form is tried here too.
        const auto line = parseCommandLine({"--listen", "127.0.0.1:0", "--slave", "5",
                                            std::string("--busy=") + text, "--gateway-line",
                                            "19200,even", "--absent", "11"});
        ASSERT_EQ(line.action, Action::Run) << line.error;
        EXPECT_EQ(line.bus.busy, policy);
        EXPECT_EQ(line.bus.gatewayLine, (LineSettings{19200, kParityEven}));
        // The option is read as decimal: 11 becomes 0x0B.
        EXPECT_EQ(line.bus.absentException, 0x0B);
    }
}

// The line is not const because a second parse is assigned to it, which replaces the whole result.
// The second set of checks therefore owes nothing to the first.
TEST(CommandLine, ServesAsAModbusTcpGateway) {
    auto line = parseCommandLine({"--listen-mbtcp", "1502", "--slave", "5"});
    ASSERT_EQ(line.action, Action::Run) << line.error;
    EXPECT_EQ(line.bus.endpoint,
              (EndpointSpec{EndpointSpec::Kind::ListenModbusTcp, "127.0.0.1:1502"}));
    EXPECT_EQ(line.bus.gatewayBehaviour, GatewayBehaviour{}) << "1 s, queued, no slow first";

    line = parseCommandLine({"--listen-mbtcp=[::1]:0", "--slave", "5", "--busy", "several",
                             "--gateway-timeout", "250", "--requests", "single", "--first-reply",
                             "400", "--absent", "10"});
    ASSERT_EQ(line.action, Action::Run) << line.error;
    // The colons inside the brackets belong to the address; the port is what follows the closing
    // bracket.
    EXPECT_EQ(line.bus.endpoint, (EndpointSpec{EndpointSpec::Kind::ListenModbusTcp, "[::1]:0"}));
    EXPECT_EQ(line.bus.busy, BusyPolicy::Several);
    // The members are the timeout, whether requests may queue, and the delay of the first reply.
    // --requests single turns the middle one to false.
    EXPECT_EQ(line.bus.gatewayBehaviour, (GatewayBehaviour{std::chrono::milliseconds{250}, false,
                                                           std::chrono::milliseconds{400}}));
    EXPECT_EQ(line.bus.absentException, 0x0A);
}

TEST(CommandLine, ReadsWhatATransmitterTellsOfItself) {
    const auto line = parseCommandLine(
        {"--link", "a", "--slave", "5:ident=Acme Corp/PT-100/2.1,serverid=0aFF", "--slave", "6"});
    ASSERT_EQ(line.action, Action::Run) << line.error;
    ASSERT_EQ(line.bus.transmitters.size(), 2U);
    // The value is split at its slashes into three parts, and a part may hold blanks. The table
    // below shows that two parts, four parts or an empty one are refused.
    EXPECT_EQ(line.bus.transmitters[0].identification,
              (Identification{"Acme Corp", "PT-100", "2.1"}));
    // Two hexadecimal digits make one byte, in either case: 0aFF gives 0x0A and 0xFF. An odd
    // number of digits, such as ABC, is refused.
    EXPECT_EQ(line.bus.transmitters[0].serverId, (Bytes{0x0A, 0xFF}));
    // Slave 6 was given neither setting, so both must test false and not take over those of slave
    // 5.
    EXPECT_FALSE(line.bus.transmitters[1].identification);
    EXPECT_FALSE(line.bus.transmitters[1].serverId);
}

class CommandLineRefuses : public testing::TestWithParam<BadCase> {};

// Checking the action alone would let a row pass when its line is refused for a different mistake,
// so the reason is searched for as well.
TEST_P(CommandLineRefuses, WithAReason) {
    const auto line = parseCommandLine(GetParam().args);
    EXPECT_EQ(line.action, Action::Fail);
    EXPECT_NE(line.error.find(GetParam().says), std::string::npos) << line.error;
}

// Some rows sit just outside a limit: slave addresses 0 and 248, or a count of 126. Others, such
// as 5x or 40.., show that a value must be read to its end. Many rows have no slave, and the
// message must still be about the option under test. No name generator is given, so googletest
// numbers the rows, and a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRefuses,
    testing::Values(BadCase{{"--slave", "5"},
                            "--link PATH, --device PATH, --listen HOST:PORT or --listen-mbtcp"},
                    BadCase{{"--listen-mbtcp", "70000"}, "the port of --listen-mbtcp"},
                    BadCase{{"--listen-mbtcp", "0", "--listen", "127.0.0.1:0"}, "not two"},
                    BadCase{{"--listen", "127.0.0.1:0", "--gateway-timeout", "50"},
                            "--gateway-timeout is for a bus behind a Modbus TCP gateway"},
                    BadCase{{"--listen", "127.0.0.1:0", "--busy", "several"},
                            "--busy several is for a bus behind a Modbus TCP gateway"},
                    BadCase{{"--link", "a", "--first-reply", "300"}, "--first-reply is for"},
                    BadCase{{"--listen-mbtcp", "0", "--requests", "many"}, "--requests must be"},
                    BadCase{{"--listen-mbtcp", "0", "--gateway-timeout", "0"}, "--gateway-timeout"},
                    BadCase{{"--link", "a", "--slave", "5:ident=Acme/PT-1"}, "ident must be"},
                    BadCase{{"--link", "a", "--slave", "5:ident=Acme/PT-1/1/2"}, "ident must be"},
                    BadCase{{"--link", "a", "--slave", "5:ident=Acme//1"}, "ident must be"},
                    BadCase{{"--link", "a", "--slave", "5:serverid=ABC"}, "serverid must be"},
                    BadCase{{"--link", "a", "--slave", "5:serverid=zz"}, "hexadecimal"},
                    BadCase{{"--link", "a", "--device", "b"}, "not two"},
                    BadCase{{"--listen", "127.0.0.1:0", "--link", "a"}, "not two"},
                    BadCase{{"--listen", ""}, "empty"}, BadCase{{"--link", ""}, "empty"},
                    BadCase{{"--link", "a", "--slave", "0"}, "slave address"},
                    BadCase{{"--link", "a", "--slave", "248"}, "slave address"},
                    BadCase{{"--link", "a", "--slave", "5x"}, "slave address"},
                    BadCase{{"--link", "a", "--slave", "5:baud=38400"}, "baud"},
                    BadCase{{"--link", "a", "--slave", "5:parity=mark"}, "parity"},
                    BadCase{{"--link", "a", "--slave", "5:pressure=high"}, "pressure"},
                    BadCase{{"--link", "a", "--slave", "5:colour=red"}, "colour"},
                    BadCase{{"--link", "a", "--slave", "5:latency=80..40"}, "ends before"},
                    BadCase{{"--link", "a", "--slave", "5:latency=40.."}, "latency"},
                    BadCase{{"--link", "a", "--slave", "5:latency=70000"}, "latency"},
                    BadCase{{"--link", "a", "--slave", "5:echo=both"}, "echo"},
                    BadCase{{"--link", "a", "--slave", "5:aa=maybe"}, "aa must be yes or no"},
                    BadCase{{"--link", "a", "--slave", "5:cut=time"}, "cut"},
                    BadCase{{"--link", "a", "--slave", "5:wake=-1"}, "wake"},
                    BadCase{{"--link", "a", "--slave", "5", "--fault", "6:silent"}, "no --slave"},
                    BadCase{{"--link", "a", "--slave", "5", "--fault", "5:loud"}, "loud"},
                    BadCase{{"--link", "a", "--slave", "5", "--fault", "5:noise=0"}, "noise"},
                    BadCase{{"--link", "a", "--slave", "5", "--fault", "5:delay"}, "delay"},
                    BadCase{{"--link", "a", "--exit-with-pid", "-3"}, "--exit-with-pid"},
                    BadCase{{"--link"}, "needs a value"},
                    BadCase{{"--link", "a", "--verbose"}, "unknown option"},
                    BadCase{{"--link", "a", "--bursts", "0"}, "--bursts"},
                    BadCase{{"--link", "a", "--master", "9:3:0"}, "ADDR:FUNCTION:FIRST:COUNT"},
                    BadCase{{"--link", "a", "--master", "9:6:0:2"}, "function of --master"},
                    BadCase{{"--link", "a", "--master", "9:3:0:126"}, "count of --master"},
                    BadCase{{"--link", "a", "--master", "0:3:0:2"}, "slave address"},
                    BadCase{{"--link", "a", "--master-period", "500"},
                            "--master-period is for a PLC"},
                    BadCase{{"--listen", "127.0.0.1:0", "--busy", "wait"}, "--busy must be"},
                    BadCase{{"--listen", "127.0.0.1:0", "--gateway-line", "19200"}, "BAUD,PARITY"},
                    BadCase{{"--listen", "127.0.0.1:0", "--gateway-line", "14400,none"}, "baud"},
                    BadCase{{"--listen", "127.0.0.1:0", "--gateway-line", "9600,mark"}, "parity"},
                    BadCase{{"--link", "a", "--busy", "refuse"}, "--busy is for a bus behind"},
                    BadCase{{"--link", "a", "--gateway-line", "9600,none"},
                            "--gateway-line is for a bus behind"},
                    BadCase{{"--listen", "127.0.0.1:0", "--absent", "4"}, "--absent must be 10"},
                    BadCase{{"--link", "a", "--absent", "11"}, "--absent is for a bus behind"}));

}  // namespace
}  // namespace orvell::sim
