// orvell-cli hold against the simulated bus, whose transmitter leaks at a known
// rate, and against a Modbus device of libmodbus's making: passed, failed, not
// judged and stopped early, with the exit status and the report of every reading.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "tests/cli/cli_on_bus.h"
#include "tests/serial/test_port_folder.h"
#include "tests/support/foreign_rtu_device.h"

namespace orvell::cli::test {
namespace {

using Clock = std::chrono::steady_clock;

// The lines of a text.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The number before `word` in `text` ("12 polls"), or -1.
long numberBefore(const std::string& text, const std::string& word) {
    const auto at = text.find(" " + word);
    if (at == std::string::npos) {
        return -1;
    }
    const auto start = text.find_last_of(' ', at - 1);
    return std::stol(text.substr(start + 1, at - start - 1));
}

struct HoldCase {
    std::string name;
    float leakPerMinute;
    std::string maxDrop;
    // Stands for Ctrl-C, given the time since the start; it may also switch the
    // transmitter's faults on the bus.
    std::function<bool(sim::SimBus&, Clock::duration)> stop;
    int status;
    std::string verdict;
};

void PrintTo(const HoldCase& c, std::ostream* os) {
    *os << c.name;
}

bool never(sim::SimBus&, Clock::duration) {
    return false;
}

class CliHold : public testing::TestWithParam<HoldCase> {};

// 3 s of polls every 200 ms, the line at 103 falling by the leak: 60 a minute
// drops it by 3 (give or take the simulated swing and noise, a quarter at most).
TEST_P(CliHold, JudgesTheDrop) {
    const HoldCase& c = GetParam();
    sim::Transmitter leaking = transmitterAt(3);
    leaking.leakPerMinute = c.leakPerMinute;
    CliOnBus bus({leaking});
    const std::string report = (bus.folder().root() / "hold.csv").string();
    const Clock::time_point started = Clock::now();
    const CliRun run = bus.run({"hold", "COM1", "3", "--minutes", "0.05", "--max-drop", c.maxDrop,
                                "--period-ms", "200", "--report", report},
                               [&] { return c.stop(bus.bus(), Clock::now() - started); });
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_TRUE(run.out.starts_with("address 3: " + c.verdict + ": dropped ")) << run.out;

    std::ifstream file(report);
    std::stringstream csv;
    csv << file.rdbuf();
    const std::vector<std::string> rows = linesOf(csv.str());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "time,address 3");
    EXPECT_EQ(static_cast<long>(rows.size()) - 1, numberBefore(run.out, "polls")) << run.out;
    long empty = 0;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        empty += csvCells(rows[k]).at(1).empty() ? 1 : 0;
    }
    EXPECT_EQ(empty, numberBefore(run.out, "unanswered")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliHold,
    testing::Values(
        HoldCase{"held", 0.0F, "0.5", never, kDone, "passed"},
        HoldCase{"leaking, within the drop allowed", 60.0F, "4", never, kDone, "passed"},
        HoldCase{"leaking beyond it", 60.0F, "2", never, kNoAnswer, "failed"},
        HoldCase{"leaking beyond one per cent", 60.0F, "1%", never, kNoAnswer, "failed"},
        // From 1 s on it is silent: about two thirds of the polls go unanswered.
        HoldCase{"silent for most of it",
                 60.0F, "2",
                 [](sim::SimBus& bus, Clock::duration since) {
                     if (since > std::chrono::seconds(1)) {
                         bus.setFaults(3, {.silent = true});
                     }
                     return false;
                 },
                 kBadUsage, "not judged"},
        HoldCase{"stopped early while holding", 0.0F, "0.5",
                 [](sim::SimBus&, Clock::duration since) { return since > std::chrono::seconds(1); },
                 kBadUsage, "not judged"},
        HoldCase{"stopped early having dropped too far", 600.0F, "2",
                 [](sim::SimBus&, Clock::duration since) { return since > std::chrono::seconds(1); },
                 kNoAnswer, "failed"}),
    [](const testing::TestParamInfo<HoldCase>& info) {
        std::string name;
        for (const char ch : info.param.name) {
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

TEST(CliHoldSaysSo, StoppedEarly) {
    CliOnBus bus({transmitterAt(3)});
    const Clock::time_point started = Clock::now();
    const CliRun run =
        bus.run({"hold", "COM1", "3", "--minutes", "1", "--max-drop", "1", "--json"},
                [&] { return Clock::now() - started > std::chrono::milliseconds(1500); });
    EXPECT_EQ(run.status, kBadUsage);
    EXPECT_NE(run.out.find("\"verdict\":\"not judged\",\"stopped_early\":true"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"duration_ms\":60000"), std::string::npos) << run.out;
}

// A stop while a poll waits for its reply lets that poll run its course: it
// counts as unanswered, not as a poll the stop cut short.
TEST(CliHoldSaysSo, AStopLetsThePollUnderWayEnd) {
    CliOnBus bus({transmitterAt(3)});
    bus.bus().setFaults(3, {.silent = true});
    const Clock::time_point started = Clock::now();
    const CliRun run = bus.run(
        {"hold", "COM1", "3", "--minutes", "1", "--max-drop", "1", "--timeout-ms", "1000"},
        [&] { return Clock::now() - started > std::chrono::milliseconds(300); });
    EXPECT_EQ(run.status, kBadUsage) << run.err;
    EXPECT_EQ(run.err.find("stopped"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("; 1 polls, 1 unanswered"), std::string::npos) << run.out;
}

// libmodbus's server holding 42.5: held, judged passed.
TEST(CliHoldForeignDevice, PassesALineThatHolds) {
    const TestPortFolder folder;
    orvell::test::ForeignDeviceOptions options;
    options.address = 7;
    options.value = 42.5F;
    options.link = folder.root() / "adapter";
    const orvell::test::ForeignRtuDevice device(options);
    // A thread of this test serves it: on a busy machine it may answer later than the
    // instruments' 300 ms.
    const CliRun run = runCli({"hold", device.device(), "7", "--minutes", "0.05", "--max-drop",
                               "0.1", "--period-ms", "250", "--timeout-ms", "1000"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_TRUE(run.out.starts_with("address 7: passed: dropped 0.000 of 0.100 allowed in 0.05 min "
                                    "(start 42.500, end 42.500, 0.000 a minute); "))
        << run.out;
    EXPECT_EQ(numberBefore(run.out, "unanswered"), 0);
}

}  // namespace
}  // namespace orvell::cli::test
