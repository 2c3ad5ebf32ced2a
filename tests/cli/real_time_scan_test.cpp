// Scans with the time-outs the program derives from the line, in real time, against a bus
// whose replies take their wire time and whose transmitters hear only their own settings.
#include <gtest/gtest.h>

#include <regex>

#include "cli/exit_status.h"
#include "tests/cli/cli_on_bus.h"

namespace orvell::cli::test {
namespace {

long long jsonNumber(const std::string& json, const std::string& key) {
    const std::regex member("\"" + key + "\":(\\d+)");
    std::smatch match;
    if (!std::regex_search(json, match, member)) {
        ADD_FAILURE() << key << " missing in " << json;
        return -1;
    }
    return std::stoll(match[1]);
}

// Every address probed once, each one that answered probed again and its line registers
// read: nothing missed, nothing asked twice more. A reply that a loaded machine hands over
// after the short wait is caught during the next probe and confirmed all the same: it costs
// that instrument's first probe a time-out, and no request more.
TEST(CliRealTimeScan, FastScanOfAllAddressesFindsEveryInstrument) {
    CliOnBus bus({transmitterAt(3), transmitterAt(17), transmitterAt(42), transmitterAt(120)});
    const CliRun run = bus.run({"scan", "COM1", "--fast", "--json"});
    EXPECT_EQ(run.status, kDone) << run.err;
    // No warning; a progress line every 5 s, standard error being no terminal here.
    EXPECT_TRUE(std::regex_match(run.err, std::regex("(orvell-cli: scanning [^\n]*\n)*")))
        << run.err;
    const std::regex found(
        R"(\{"address":(\d+),"line":\{"baud":9600,"parity":"none"\},"value":\d)");
    std::set<int> addresses;
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), found);
         it != std::sregex_iterator(); ++it) {
        addresses.insert(std::stoi((*it)[1].str()));
    }
    EXPECT_EQ(addresses, (std::set<int>{3, 17, 42, 120})) << run.out;
    EXPECT_NE(run.out.find(R"("warnings":[])"), std::string::npos) << run.out;
    EXPECT_EQ(jsonNumber(run.out, "requests"), 247 + 4 + 4);
    EXPECT_GE(jsonNumber(run.out, "timeouts"), 247 - 4);
    EXPECT_LE(jsonNumber(run.out, "timeouts"), 247);
}

// Each instrument is reported with the settings it answered at, and only there.
TEST(CliRealTimeScan, SweepFindsEachInstrumentAtItsOwnSettings) {
    CliOnBus bus({transmitterAt(3), transmitterAt(7, 19200, 2), transmitterAt(9, 4800, 1)});
    const CliRun run = bus.run({"scan", "COM1", "--sweep", "--from", "7", "--to", "9"});
    EXPECT_EQ(run.status, kDone) << run.err;
    const std::regex found(
        R"(address (\d+) at (\d+ 8[NOE]1): value [0-9.]+, parity (\w+), baud (\d+))");
    std::vector<std::string> reports;
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), found);
         it != std::sregex_iterator(); ++it) {
        reports.push_back((*it)[0].str().substr(0, (*it)[0].str().find(':')) + " " +
                          (*it)[3].str() + " " + (*it)[4].str());
    }
    EXPECT_EQ(reports, (std::vector<std::string>{"address 7 at 19200 8E1 even 19200",
                                                 "address 9 at 4800 8O1 odd 4800"}))
        << run.out;
    // A port that keeps no parity (this kernel's pseudo-terminals) is warned of once, not at
    // each of the 14 settings with a parity.
    const std::regex parityWarning("keeps no parity bit");
    EXPECT_LE(std::distance(std::sregex_iterator(run.err.begin(), run.err.end(), parityWarning),
                            std::sregex_iterator()),
              1)
        << run.err;
}

}  // namespace
}  // namespace orvell::cli::test
