/*
 * Checks that a line of text becomes the right ControlCommand, and that carrying commands out
 * changes a SimBus and gives a one-line answer. One table compares whole commands, built by small
 * helpers, with what parseControlCommand returns; another expects a BadArgument with a given
 * fragment in its text. The last test joins the parser to carryOut on a single bus, whose state
 * carries over from step to step, so the order of its lines matters.
 */
#include "sim/control_command.h"

#include <gtest/gtest.h>

#include <ostream>

#include "sim/settings_text.h"

namespace orvell::sim {

// This stands outside the unnamed namespace because googletest looks for it in the namespace of
// ControlCommand. The address is widened to int, or the stream would write it as a character.
void PrintTo(const ControlCommand& command, std::ostream* os) {
    *os << "kind " << static_cast<int>(command.kind) << ", address "
        << int{command.transmitter.address} << ", faults '" << command.faultsText << "'";
}

namespace {

using Kind = ControlCommand::Kind;

// Pressure has to be passed in because the parser derives its default from the address: a bare
// connect 1 is expected at 101. Other members keep their defaults.
Transmitter at(std::uint8_t address, float pressure) {
    Transmitter transmitter;
    transmitter.address = address;
    transmitter.basePressure = pressure;
    return transmitter;
}

// The name becomes part of the test's name, so it must be unique in its table and made of letters
// and digits.
struct Case {
    const char* name;
    const char* line;
    ControlCommand command;
};

class ControlLine : public testing::TestWithParam<Case> {};

TEST_P(ControlLine, ReadsItsCommand) {
    EXPECT_EQ(parseControlCommand(GetParam().line), GetParam().command);
}

ControlCommand toConnect(Transmitter transmitter) {
    return {Kind::Connect, transmitter, {}, {}};
}

ControlCommand toDisconnect(std::uint8_t address) {
    ControlCommand command{Kind::Disconnect, {}, {}, {}};
    command.transmitter.address = address;
    return command;
}

// The text is kept beside the parsed faults; the same words turn up in the answer to a fault
// command.
ControlCommand toSetFaults(std::uint8_t address, Faults faults, const char* text) {
    ControlCommand command{Kind::SetFaults, {}, faults, text};
    command.transmitter.address = address;
    return command;
}

Transmitter lateAndOld() {
    Transmitter transmitter = at(9, 50.0F);
    transmitter.latency = {std::chrono::milliseconds{40}, std::chrono::milliseconds{80}};
    transmitter.addressEcho = AddressEcho::FromOldAddress;
    return transmitter;
}

// Blanks around a command and a trailing carriage return are dropped. The settings after connect
// are written as for --slave.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlLine,
    testing::Values(Case{"ConnectAtTheFactorySettings", "connect 1", toConnect(at(1, 101.0F))},
                    Case{"ConnectSetAsASlave", "connect 9:pressure=50,latency=40..80,echo=old",
                         toConnect(lateAndOld())},
                    Case{"BlanksAroundAndACarriageReturn", "  disconnect   9 \r", toDisconnect(9)},
                    Case{"Faults", "fault 9:silent,delay=40",
                         toSetFaults(9, {.silent = true, .delay = std::chrono::milliseconds{40}},
                                     "silent,delay=40")},
                    Case{"NoFaults", "fault 9:none", toSetFaults(9, {}, "none")},
                    Case{"LineDown", " line down", {Kind::LineDown, {}, {}, {}}},
                    Case{"LineUp", "line up\r", {Kind::LineUp, {}, {}, {}}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

struct BadCase {
    const char* name;
    const char* line;
    const char* says;
};

class ControlLineRefused : public testing::TestWithParam<BadCase> {};

TEST_P(ControlLineRefused, SaysWhy) {
    // A parse that returns reaches ADD_FAILURE. An exception of another type is not caught here,
    // and googletest reports it as a failure.
    try {
        parseControlCommand(GetParam().line);
        ADD_FAILURE() << "no error";
    } catch (const BadArgument& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().says), std::string::npos)
            << error.what();
    }
}

// none clears the faults and must stand alone, so none,silent is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlLineRefused,
    testing::Values(BadCase{"UnknownCommand", "plug 9", "unknown command 'plug'"},
                    BadCase{"ConnectWithoutAddress", "connect", "slave address"},
                    BadCase{"ConnectAt248", "connect 248", "slave address"},
                    BadCase{"ConnectWithABadSetting", "connect 9:colour=red", "colour"},
                    BadCase{"DisconnectWithSettings", "disconnect 9:pressure=5", "address alone"},
                    BadCase{"FaultWithoutFaults", "fault 9", "ADDR:none"},
                    BadCase{"FaultUnknown", "fault 9:loud", "loud"},
                    BadCase{"NoneWithOthers", "fault 9:none,silent", "none"},
                    BadCase{"LineNeitherDownNorUp", "line off", "down or up"}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// A bus that is not started keeps its transmitters all the same.
TEST(ControlCommand, ChangesTheBusAndAnswersInOneLine) {
    SimBusOptions options;
    options.transmitters = {at(5, 105.0F)};
    SimBus bus(options);

    EXPECT_EQ(carryOut(parseControlCommand("connect 9:pressure=50"), bus), "connected 9");
    EXPECT_EQ(carryOut(parseControlCommand("connect 9:pressure=60"), bus), "connected 9");
    EXPECT_EQ(carryOut(parseControlCommand("fault 9:silent"), bus), "faults of 9: silent");
    // Slave 5 and two at address 9 make three: the second connect added a transmitter and did not
    // replace the first.
    ASSERT_EQ(bus.transmitters().size(), 3U);
    EXPECT_TRUE(bus.transmitters()[2].faults.silent) << "every one at the address";
    EXPECT_EQ(carryOut(parseControlCommand("disconnect 9"), bus), "disconnected 9");
    // A fault reaches both transmitters at the address, but a disconnect removes one, the latest
    // first. The one at 60 goes and the one at 50 stays at index 1.
    ASSERT_EQ(bus.transmitters().size(), 2U);
    EXPECT_EQ(bus.transmitters()[1].basePressure, 50.0F) << "the one connected last went";
    EXPECT_EQ(carryOut(parseControlCommand("fault 9:none"), bus), "faults of 9: none");
    EXPECT_EQ(bus.transmitters()[1].faults, Faults{});
    EXPECT_EQ(carryOut(parseControlCommand("disconnect 9"), bus), "disconnected 9");

    // Nothing is left at address 9, so both commands parse but fail when carried out. The bus must
    // come through unchanged, with slave 5 alone.
    EXPECT_THROW(carryOut(parseControlCommand("disconnect 9"), bus), BadArgument);
    EXPECT_THROW(carryOut(parseControlCommand("fault 9:silent"), bus), BadArgument);
    EXPECT_EQ(bus.transmitters().size(), 1U);
    EXPECT_EQ(carryOut(parseControlCommand("line down"), bus), "line down");
    EXPECT_EQ(carryOut(parseControlCommand("line up"), bus), "line up");
}

}  // namespace
}  // namespace orvell::sim
