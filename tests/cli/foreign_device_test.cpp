// orvell-cli against a Modbus device this project did not write: libmodbus's server
// (tests/support/foreign_rtu_device.h), on a pseudo-terminal and behind a gateway over TCP. It
// cuts frames by silence, does not know the AA query, and echoes an address change from the
// old address before it moves, as much firmware does.
#include <gtest/gtest.h>

#include "cli/exit_status.h"
#include "tests/cli/cli_on_bus.h"
#include "tests/serial/test_port_folder.h"
#include "tests/support/foreign_rtu_device.h"

namespace orvell::cli::test {
namespace {

using orvell::test::ForeignDeviceOptions;
using orvell::test::ForeignRtuDevice;

struct Where {
    const char* name;
    bool overTcp;
};

class CliForeignDevice : public testing::TestWithParam<Where> {
  protected:
    ForeignDeviceOptions at(std::uint8_t address, std::uint16_t registers = 5) const {
        ForeignDeviceOptions options;
        options.address = address;
        options.value = 42.5F;
        options.registers = registers;
        if (!GetParam().overTcp) {
            options.link = folder_.root() / "adapter";
        }
        return options;
    }

    const TestPortFolder folder_;
};

TEST_P(CliForeignDevice, IsReadWithoutItsTemperature) {
    const ForeignRtuDevice device(at(7));
    const CliRun run = runCli({"read", device.device(), "7", "--timeout-ms", "250"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(run.out, "address 7: value 42.500, temperature -, parity none, baud 9600\n");
    EXPECT_NE(run.err.find("temperature: no reply within 250 ms"), std::string::npos) << run.err;
}

TEST_P(CliForeignDevice, IsFoundByAFastScan) {
    const ForeignRtuDevice device(at(7));
    const CliRun run = runCli({"scan", device.device(), "--fast", "--from", "1", "--to", "9"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(foundAddresses(run.out), (std::set<int>{7})) << run.out;
}

TEST_P(CliForeignDevice, TakesANewAddressEchoedFromTheOldOne) {
    const ForeignRtuDevice device(at(7));
    const CliRun run = runCli({"set-address", device.device(), "7", "8", "--timeout-ms", "250"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(run.out, "address 7 is now 8 (echoed from address 7, read back)\n");
    EXPECT_EQ(device.address(), 8);
}

// Each check of the new address hears its whole wait: the one device there is one instrument
// that already answers, not two; nothing is written.
TEST_P(CliForeignDevice, AtTheNewAddressIsOneInstrumentAlreadyThere) {
    const ForeignRtuDevice device(at(8));
    const CliRun run = runCli({"set-address", device.device(), "7", "8", "--timeout-ms", "250"});
    EXPECT_EQ(run.status, kForbidden);
    EXPECT_EQ(run.err, "orvell-cli: address 8 already answers: give another new address\n");
    EXPECT_EQ(device.address(), 8);
    EXPECT_EQ(device.ignored(), 0) << "nothing but reads of address 8";
}

// Its map ends after the primary value: the read of the line registers is refused, by name.
TEST_P(CliForeignDevice, RefusesWhatItsMapDoesNotHoldWithTheExceptionsName) {
    const ForeignRtuDevice device(at(7, 2));
    const CliRun run = runCli({"set-line", device.device(), "7", "--baud", "19200", "--parity",
                               "none", "--timeout-ms", "250"});
    EXPECT_EQ(run.status, kNoAnswer);
    EXPECT_NE(run.err.find("refused: exception 2 (illegal data address)"), std::string::npos)
        << run.err;
}

// Function 4, which the window never sends: its reply is found by the core's frame finder.
TEST_P(CliForeignDevice, GivesItsInputRegistersByFunctionFour) {
    ForeignDeviceOptions options = at(7);
    options.inputRegisters = {0x0000, 0x0000, 0x4228, 0x0000};  // 42.0 at 0x0002
    const ForeignRtuDevice device(options);
    const CliRun run = runCli(
        {"regs", device.device(), "7", "2", "--input", "--format", "float", "--timeout-ms", "1000"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(run.out, "address 7, input registers 2-3: 42\n");
    const CliRun beyond =
        runCli({"regs", device.device(), "7", "3", "2", "--input", "--timeout-ms", "1000"});
    EXPECT_EQ(beyond.status, kNoAnswer);
    EXPECT_NE(beyond.err.find("refused: exception 2 (illegal data address)"), std::string::npos)
        << beyond.err;
}

// One register by function 6, its echo the request itself, then read back.
TEST_P(CliForeignDevice, TakesOneRegisterByFunctionSix) {
    const ForeignRtuDevice device(at(7, 10));
    const CliRun run = runCli({"write-regs", device.device(), "7", "8", "0x1234", "--format", "hex",
                               "--timeout-ms", "1000", "--trace"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(run.out,
              "address 7, holding register 8: wrote 0x1234 by function 6, echoed and read back\n");
    EXPECT_NE(run.err.find("sent   07 06 00 08 12 34 "), std::string::npos) << run.err;
    EXPECT_EQ(runCli({"regs", device.device(), "7", "8", "--timeout-ms", "1000"}).out,
              "address 7, holding register 8: 4660\n");
}

INSTANTIATE_TEST_SUITE_P(Table, CliForeignDevice,
                         testing::Values(Where{"PseudoTerminal", false}, Where{"Gateway", true}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Each format written and read back through a device of another maker: the words it holds
// (read as hex) show the word order, the value read in the format what was typed.
struct FormatCase {
    const char* name;
    const char* format;
    const char* typed;
    std::vector<const char*> words;  // as hex shows them, register 8 first
    const char* shown;
};

class CliForeignFormats : public testing::TestWithParam<FormatCase> {
  protected:
    const TestPortFolder folder_;
};

TEST_P(CliForeignFormats, AreWrittenAndReadBackInTheirWordOrder) {
    const FormatCase& c = GetParam();
    ForeignDeviceOptions options;
    options.address = 7;
    options.registers = 10;
    options.link = folder_.root() / "adapter";
    const ForeignRtuDevice device(options);
    const std::string port = device.device();
    const bool pair = c.words.size() == 2;
    const std::string registers = pair ? "holding registers 8-9" : "holding register 8";

    const CliRun write = runCli(
        {"write-regs", port, "7", "8", c.typed, "--format", c.format, "--timeout-ms", "1000"});
    EXPECT_EQ(write.status, kDone) << write.err;
    EXPECT_EQ(write.out, "address 7, " + registers + ": wrote " + c.shown + " by function " +
                             (pair ? "16" : "6") + ", echoed and read back\n");

    std::string words;
    for (std::size_t i = 0; i < c.words.size(); ++i) {
        words += "address 7, holding register " + std::to_string(8 + i) + ": " + c.words[i] + "\n";
    }
    EXPECT_EQ(runCli({"regs", port, "7", "8", std::to_string(c.words.size()), "--format", "hex",
                      "--timeout-ms", "1000"})
                  .out,
              words);
    EXPECT_EQ(runCli({"regs", port, "7", "8", "--format", c.format, "--timeout-ms", "1000"}).out,
              "address 7, " + registers + ": " + c.shown + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliForeignFormats,
    testing::Values(
        FormatCase{"Uint16", "uint16", "65535", {"0xFFFF"}, "65535"},
        FormatCase{"Int16", "int16", "-2", {"0xFFFE"}, "-2"},
        FormatCase{"Hex", "hex", "0x00ff", {"0x00FF"}, "0x00FF"},
        FormatCase{"Float", "float", "1.5", {"0x3FC0", "0x0000"}, "1.5"},
        FormatCase{"FloatSwapped", "float-swapped", "-0.1", {"0xCCCD", "0xBDCC"}, "-0.1"},
        FormatCase{"Uint32", "uint32", "305419896", {"0x1234", "0x5678"}, "305419896"},
        FormatCase{
            "Uint32Swapped", "uint32-swapped", "305419896", {"0x5678", "0x1234"}, "305419896"},
        FormatCase{"Int32", "int32", "-2", {"0xFFFF", "0xFFFE"}, "-2"},
        FormatCase{"Int32Swapped", "int32-swapped", "-70000", {"0xEE90", "0xFFFE"}, "-70000"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace orvell::cli::test
