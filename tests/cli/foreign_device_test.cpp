// orvell-cli against a Modbus device this project did not write: libmodbus's server
// (tests/support/foreign_rtu_device.h), on a pseudo-terminal and behind a gateway over TCP. It
// cuts frames by silence, does not know the AA query, and echoes an address change from the
// old address before it moves, as much firmware does.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/run.h"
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

    CliRun run(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        Console console{out, err};
        const int status = cli::run(args, console);
        return {status, out.str(), err.str()};
    }

    const TestPortFolder folder_;
};

TEST_P(CliForeignDevice, IsReadWithoutItsTemperature) {
    const ForeignRtuDevice device(at(7));
    const CliRun run = this->run({"read", device.device(), "7", "--timeout-ms", "100"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(run.out, "address 7: value 42.500, temperature -, parity none, baud 9600\n");
    EXPECT_NE(run.err.find("temperature: no reply within 100 ms"), std::string::npos) << run.err;
}

TEST_P(CliForeignDevice, IsFoundByAFastScan) {
    const ForeignRtuDevice device(at(7));
    const CliRun run = this->run({"scan", device.device(), "--fast", "--from", "1", "--to", "9"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(foundAddresses(run.out), (std::set<int>{7})) << run.out;
}

TEST_P(CliForeignDevice, TakesANewAddressEchoedFromTheOldOne) {
    const ForeignRtuDevice device(at(7));
    const CliRun run = this->run({"set-address", device.device(), "7", "8", "--timeout-ms", "100"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(run.out, "address 7 is now 8 (echoed from address 7, read back)\n");
    EXPECT_EQ(device.address(), 8);
}

// Its map ends after the primary value: the read of the line registers is refused, by name.
TEST_P(CliForeignDevice, RefusesWhatItsMapDoesNotHoldWithTheExceptionsName) {
    const ForeignRtuDevice device(at(7, 2));
    const CliRun run = this->run({"set-line", device.device(), "7", "--baud", "19200", "--parity",
                                  "none", "--timeout-ms", "100"});
    EXPECT_EQ(run.status, kNoAnswer);
    EXPECT_NE(run.err.find("refused: exception 2 (illegal data address)"), std::string::npos)
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(Table, CliForeignDevice,
                         testing::Values(Where{"PseudoTerminal", false}, Where{"Gateway", true}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace orvell::cli::test
