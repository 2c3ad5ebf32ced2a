// Any register of the simulated transmitters: reads of holding and input registers, writes
// by function 6 and 16 with their read-back, every refusal named.
// Waits are short (--timeout-ms) where the wait is not what is tested.
#include <gtest/gtest.h>

#include <regex>

#include "cli/exit_status.h"
#include "tests/cli/cli_on_bus.h"

namespace orvell::cli::test {
namespace {

struct RegistersCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // all of standard output
    std::string err;  // part of standard error
};

class CliRegisters : public testing::TestWithParam<RegistersCase> {};

// The transmitter at 5 holds the primary value, then parity none (0), its address and the
// baud code of 9600 (3); nothing at 0x0005 and beyond; it knows functions 3 and 16 alone.
// At 9 one whose writes do not take (stuck).
TEST_P(CliRegisters, OfTheTransmitters) {
    Transmitter stuck = transmitterAt(9);
    stuck.faults.stuck = true;
    CliOnBus bus({transmitterAt(5), stuck});
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"--timeout-ms", "300"});
    const CliRun run = bus.run(args);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_NE(run.err.find(GetParam().err), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliRegisters,
    testing::Values(
        RegistersCase{"LineRegisters",
                      {"regs", "COM1", "5", "2", "3"},
                      kDone,
                      "address 5, holding register 2: 0\naddress 5, holding register 3: 5\n"
                      "address 5, holding register 4: 3\n",
                      ""},
        RegistersCase{"OutsideTheMap",
                      {"regs", "COM1", "5", "4", "2"},
                      kNoAnswer,
                      "",
                      "orvell-cli: address 5, holding registers 4-5 at 9600 8N1: refused: "
                      "exception 2 (illegal data address)"},
        RegistersCase{"InputRegistersUnknown",
                      {"regs", "COM1", "5", "0", "2", "--input"},
                      kNoAnswer,
                      "",
                      "refused: exception 1 (illegal function)"},
        RegistersCase{"SilentAddress",
                      {"regs", "COM1", "6", "0"},
                      kNoAnswer,
                      "",
                      "address 6, holding register 0 at 9600 8N1: no reply within 300 ms"},
        RegistersCase{"WriteByFunction16",
                      {"write-regs", "COM1", "5", "2", "0", "--multiple"},
                      kDone,
                      "address 5, holding register 2: wrote 0 by function 16, echoed and read "
                      "back\n",
                      ""},
        // Function 6 is refused as an illegal function: the help is in the message.
        RegistersCase{"WriteByFunction6",
                      {"write-regs", "COM1", "5", "2", "0"},
                      kNoAnswer,
                      "",
                      "written by function 6: refused: exception 1 (illegal function); a device "
                      "that takes writes by function 16 alone (the pressure transmitters) is "
                      "written one register with --multiple"},
        RegistersCase{"WriteThatDoesNotTake",
                      {"write-regs", "COM1", "9", "2", "1", "--multiple"},
                      kNoAnswer,
                      "",
                      "address 9, holding register 2: the write was echoed, but reading back "
                      "shows 0, not what was written"},
        RegistersCase{"WriteRefused",
                      {"write-regs", "COM1", "5", "2", "7", "--multiple"},
                      kNoAnswer,
                      "",
                      "refused: exception 3 (illegal data value)"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(CliRegisters, ShowsThePrimaryValueAsAFloat) {
    CliOnBus bus({transmitterAt(5)});
    const CliRun run = bus.run({"regs", "COM1", "5", "0", "--format", "float", "--json"});
    EXPECT_EQ(run.status, kDone) << run.err;
    static const std::regex shape(
        R"re(\{"address":5,"table":"holding","function":3,"first":0,"count":2,"format":"float",)re"
        R"re("registers":\[\d+,\d+\],"values":\[(10[45]\.\d*)\]\}\n)re");
    std::smatch value;
    ASSERT_TRUE(std::regex_match(run.out, value, shape)) << run.out;
    EXPECT_NEAR(std::stod(value[1]), 105.0, 1.0);
}

}  // namespace
}  // namespace orvell::cli::test
