// scan --identify and info: who a device says it is, asked of the simulated transmitters
// (which refuse both questions with exception 1, as the pressure transmitters do), of
// libmodbus's server (which refuses device identification and reports its server ID) and of
// pymodbus's (which gives its device identification).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cli/exit_status.h"
#include "tests/cli/cli_on_bus.h"
#include "tests/serial/test_port_folder.h"
#include "tests/support/child_process.h"
#include "tests/support/foreign_rtu_device.h"

namespace orvell::cli::test {
namespace {

namespace fs = std::filesystem;
using orvell::test::ForeignDeviceOptions;
using orvell::test::ForeignRtuDevice;

// A string because it goes straight into the argument lists. One second outlasts the half second
// that libmodbus's server takes to refuse an unknown function, so the refusal is heard and the
// next question is not sent into that pause.
const std::string kPatience = "1000";  // --timeout-ms
// Shared by the scan and info tests, which expect the same wording after different prefixes. It
// gives the reasons in the order the questions are asked: device identification first, then server
// ID.
const std::string kBothRefused =
    "no identity (device identification: refused: exception 1 (illegal function); server ID: "
    "refused: exception 1 (illegal function))";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(CliIdentify, ATransmitterThatRefusesBothIsStillListed) {
    CliOnBus bus({transmitterAt(3), transmitterAt(5)});
    // The range 2 to 6 takes in both transmitters and three addresses where nobody is, so the set
    // compared below also shows that no silent address is listed.
    const CliRun run = bus.run({"scan", "COM1", "--fast", "--identify", "--from", "2", "--to",
                                "6", "--timeout-ms", "100"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(foundAddresses(run.out), (std::set<int>{3, 5})) << run.out;
    EXPECT_TRUE(contains(run.out, "address 3 at 9600 8N1: value 10")) << run.out;
    // The newline in the expected text pins the identity as the last thing on the device's line.
    EXPECT_TRUE(contains(run.out, "baud 9600, " + kBothRefused + "\n")) << run.out;
}

TEST(CliIdentify, AScanWithoutItAsksNothingMore) {
    CliOnBus bus({transmitterAt(3)});
    const CliRun run = bus.run({"scan", "COM1", "--fast", "--from", "3", "--to", "3", "--trace",
                                "--timeout-ms", "100"});
    EXPECT_EQ(run.status, kDone) << run.err;
    // The trace goes to standard error, so a question sent to address 3 would show there as its
    // address followed by function 2B or 11.
    EXPECT_FALSE(contains(run.err, "03 2B 0E")) << run.err;
    EXPECT_FALSE(contains(run.err, "03 11")) << run.err;
    EXPECT_FALSE(contains(run.out, "identity")) << run.out;
}

TEST(CliInfo, RefusedBothIsNoAnswerNamingBoth) {
    CliOnBus bus({transmitterAt(3)});
    const CliRun run = bus.run({"info", "COM1", "3", "--trace", "--timeout-ms", kPatience});
    EXPECT_EQ(run.status, kNoAnswer);
    // Without --json a failed info leaves standard output empty, and the reasons go to standard
    // error only.
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(contains(run.err, "orvell-cli: address 3 at 9600 8N1: " + kBothRefused + "\n"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "sent   03 2B 0E 01 00")) << run.err;
    // A refusal repeats the function with its top bit set, then the exception code: 2B becomes AB,
    // and 11 becomes 91 below, each followed by 01.
    EXPECT_TRUE(contains(run.err, "heard  03 AB 01")) << run.err;
    EXPECT_TRUE(contains(run.err, "sent   03 11")) << run.err;
    EXPECT_TRUE(contains(run.err, "heard  03 91 01")) << run.err;
}

// Nobody there: neither question is answered, and each costs its wait.
TEST(CliInfo, SilenceIsNoAnswer) {
    CliOnBus bus({transmitterAt(3)});
    const CliRun run =
        bus.run({"info", "COM1", "9", "--json", "--trace", "--timeout-ms", "50"});
    EXPECT_EQ(run.status, kNoAnswer);
    // With --json the reasons are on standard output even though the status is a failure. The 50
    // ms in the text is the --timeout-ms given above.
    EXPECT_TRUE(contains(run.out, "device identification: no reply within 50 ms; server ID: no "
                                  "reply within 50 ms"))
        << run.out;
    EXPECT_TRUE(contains(run.err, "sent   09 2B 0E 01 00")) << run.err;
    EXPECT_TRUE(contains(run.err, "sent   09 11")) << run.err;
}

TEST(CliInfo, AStopEndsTheQuestions) {
    CliOnBus bus({transmitterAt(3)});
    // The stop turns true once the bus has heard the first question. Nobody answers at 9 and the
    // time-out is a minute, so the stop falls within that first wait, and the count of 1 shows
    // that the server ID was never asked for.
    const CliRun run = bus.run({"info", "COM1", "9", "--timeout-ms", "60000"},
                               [&] { return bus.requestsHeard() >= 1; });
    EXPECT_EQ(run.status, kStopped) << run.err;
    EXPECT_EQ(bus.requestsHeard(), 1U);
}

// libmodbus's server knows no device identification; it reports its server ID, its run
// indicator (FF) and its own name. It refuses an unknown function only after half a second,
// and drops what came meanwhile: the waits here are longer.
class ForeignDevice : public testing::Test {
  protected:
    // The link lies in the fixture's folder, which outlives the device because each test holds its
    // device as a local.
    ForeignDeviceOptions at(std::uint8_t address) const {
        ForeignDeviceOptions options;
        options.address = address;
        options.link = folder_.root() / "adapter";
        return options;
    }
    const TestPortFolder folder_;
};

TEST_F(ForeignDevice, InfoGivesTheServerIdWhereIdentificationIsRefused) {
    const ForeignRtuDevice device(at(7));
    const CliRun run = runCli({"info", device.device(), "7", "--timeout-ms", kPatience});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_TRUE(run.out.starts_with("address 7: server ID B4 FF 4C 4D 42 ")) << run.out;
    // The refusal counts as an answer too: one for device identification, one for the server ID.
    EXPECT_EQ(device.answered(), 2);
}

TEST_F(ForeignDevice, AScanIdentifiesItInJson) {
    const ForeignRtuDevice device(at(7));
    const CliRun run = runCli({"scan", device.device(), "--fast", "--identify", "--from", "6",
                               "--to", "8", "--json", "--timeout-ms", kPatience});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_TRUE(contains(run.out, R"("address":7,)")) << run.out;
    // The fields that device identification would have filled are null, not left out. The expected
    // text stops inside the server ID, so the bytes after these are not compared.
    EXPECT_TRUE(contains(run.out, R"("identity":{"vendor":null,"product_code":null,)"
                                  R"("revision":null,"server_id":"B4 FF 4C 4D 42 )"))
        << run.out;
}

// pymodbus's server gives its device identification, the basic objects.
class PymodbusDevice : public testing::Test {
  protected:
    // Members are initialised in the order they are declared, not as listed here: the folder, then
    // the link's path within it, then the process that is given both. Reordering the declarations
    // would break this.
    PymodbusDevice()
        : link_(folder_.root() / "pymodbus"),
          device_({"/usr/bin/python3", ORVELL_PYMODBUS_DEVICE, link_.string(), "4", "12.5",
                   "Orvell Test", "PT-300", "2.11"},
                  folder_.root() / "device.out", folder_.root() / "device.err") {
        // The child needs time to start, and its link appearing is the sign that it can be opened.
        // After 30 s the wait ends without a failure, which is why each test first asserts that
        // the link exists.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(link_) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const TestPortFolder folder_;
    const fs::path link_;
    ChildProcess device_;
};

TEST_F(PymodbusDevice, InfoGivesVendorProductCodeAndRevision) {
    ASSERT_TRUE(fs::exists(link_));
    const CliRun run = runCli({"info", link_.string(), "4", "--timeout-ms", kPatience});
    EXPECT_EQ(run.status, kDone) << run.err;
    // Compared whole, so anything more on standard output would fail it.
    EXPECT_EQ(run.out, "address 4: vendor \"Orvell Test\", product code \"PT-300\", revision "
                       "\"2.11\"\n");
}

TEST_F(PymodbusDevice, AScanIdentifiesIt) {
    ASSERT_TRUE(fs::exists(link_));
    // Addresses 3 and 5 are silent neighbours, and only 4 may be found.
    const CliRun run = runCli({"scan", link_.string(), "--identify", "--from", "3", "--to", "5",
                               "--timeout-ms", "300"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(foundAddresses(run.out), (std::set<int>{4})) << run.out;
    EXPECT_TRUE(contains(run.out, "baud 9600, vendor \"Orvell Test\", product code \"PT-300\", "
                                  "revision \"2.11\"\n"))
        << run.out;
}

}  // namespace
}  // namespace orvell::cli::test
