// orvell-cli as a process: its exit status and its ending on a signal.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "cli/steps/commission_record.h"
#include "tests/cli/cli_on_bus.h"
#include "tests/support/child_process.h"

namespace orvell::cli::test {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Polls until `condition` holds; a passing test never waits the ten seconds out.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class CliProgram : public testing::Test {
  protected:
    CliOnBus bus_{{transmitterAt(3), transmitterAt(17)}};
    const fs::path out_ = bus_.folder().root() / "out.txt";
    const fs::path err_ = bus_.folder().root() / "err.txt";
};

// Ctrl-C ends a watch between rounds: exit status 0, every row whole.
TEST_F(CliProgram, WatchEndsCleanlyOnASignalWithTheCsvComplete) {
    for (const int signal : {SIGINT, SIGTERM}) {
        const fs::path csv = bus_.folder().root() / ("watch-" + std::to_string(signal) + ".csv");
        ChildProcess cli({ORVELL_CLI_PROGRAM, "watch", "COM1", "3", "17", "--period-ms", "20",
                          "--timeout-ms", "1000", "--csv", csv.string()},
                         out_, err_);
        ASSERT_GT(cli.pid(), 0);
        ASSERT_TRUE(eventually([&] { return lineCount(contents(csv)) >= 3; }));
        kill(cli.pid(), signal);
        EXPECT_EQ(cli.exitStatus(), 0) << contents(err_);
        const std::string text = contents(csv);
        EXPECT_EQ(text.back(), '\n');
        std::istringstream rows(text);
        std::string row;
        std::getline(rows, row);
        EXPECT_EQ(row, "time,address 3,address 17");
        while (std::getline(rows, row)) {
            EXPECT_EQ(std::count(row.begin(), row.end(), ','), 2) << row;
            EXPECT_FALSE(row.ends_with(",")) << "both answered: " << row;
        }
    }
}

// SIGTERM while a commissioning run waits for the next transmitter: the stop's status, the
// report complete. Transmitter 3 stands for a new one at the factory address.
TEST_F(CliProgram, CommissionEndsCleanlyOnASignalWithTheReportComplete) {
    const fs::path report = bus_.folder().root() / "report.csv";
    ChildProcess cli(
        {ORVELL_CLI_PROGRAM, "commission", "COM1", "--addresses", "11-12", "--factory-address", "3",
         "--report", report.string(), "--timeout-ms", "200", "--period-ms", "20"},
        out_, err_);
    ASSERT_GT(cli.pid(), 0);
    ASSERT_TRUE(eventually([&] {
        return contents(err_).find("the next address to give: 12") != std::string::npos;
    })) << contents(err_);
    kill(cli.pid(), SIGTERM);
    EXPECT_EQ(cli.exitStatus(), 130) << contents(err_);
    const std::string text = contents(report);
    EXPECT_EQ(lineCount(text), 3U) << "the header, the write, its outcome: " << text;
    EXPECT_NE(text.find(",3,11,9600,none,"), std::string::npos) << text;
    EXPECT_NE(contents(err_).find("stopped; the same command goes on from the report"),
              std::string::npos)
        << contents(err_);
}

// Ctrl-C and SIGTERM end a listener with its summary; it never wrote to the line.
TEST_F(CliProgram, ListenEndsOnASignalWithItsSummary) {
    for (const int signal : {SIGINT, SIGTERM}) {
        ChildProcess cli({ORVELL_CLI_PROGRAM, "listen", "COM1"}, out_, err_);
        ASSERT_GT(cli.pid(), 0);
        ASSERT_TRUE(eventually(
            [&] { return contents(err_).find("listening on COM1") != std::string::npos; }));
        kill(cli.pid(), signal);
        EXPECT_EQ(cli.exitStatus(), 0) << contents(err_);
        EXPECT_TRUE(contents(out_).starts_with("listened for ")) << contents(out_);
    }
    for (const sim::FrameRecord& record : bus_.bus().frames()) {
        EXPECT_NE(record.direction, sim::Direction::Received) << "a frame from the listener";
    }
}

// SIGINT or SIGHUP (an SSH connection dropped) while set-address checks that the new address
// is free: no request after it, no write, the stop's status; and a read whose wait is a
// minute ends on the signal, well inside the ten seconds a child is given to end.
TEST_F(CliProgram, ASignalStopsACommandBeforeItsNextRequest) {
    for (const int signal : {SIGINT, SIGHUP}) {
        const std::size_t before = bus_.requestsHeard();
        ChildProcess cli(
            {ORVELL_CLI_PROGRAM, "set-address", "COM1", "3", "60", "--timeout-ms", "60000"}, out_,
            err_);
        ASSERT_GT(cli.pid(), 0);
        ASSERT_TRUE(eventually([&] { return bus_.requestsHeard() > before; }));
        kill(cli.pid(), signal);
        EXPECT_EQ(cli.exitStatus(), 130) << contents(err_);
        EXPECT_EQ(bus_.requestsHeard(), before + 1);
        EXPECT_EQ(bus_.writesHeard(), 0U);
        EXPECT_NE(contents(err_).find("stopped"), std::string::npos) << contents(err_);
        EXPECT_TRUE(bus_.bus().transmitter(3));
    }
}

// A scan into a file (a pipe, an SSH log) prints each instrument as it is found and, with
// standard error no terminal, a progress line every few seconds; stopped, it exits with the
// stop's status and says how far it came.
TEST_F(CliProgram, AScanStreamsItsFindingsAndSaysWhatAStopLeftOut) {
    ChildProcess cli({ORVELL_CLI_PROGRAM, "scan", "COM1", "--fast", "--timeout-ms", "100"}, out_,
                     err_);
    ASSERT_GT(cli.pid(), 0);
    ASSERT_TRUE(eventually([&] {
        return contents(out_).find("address 17 at 9600 8N1: value") != std::string::npos;
    })) << contents(out_);
    ASSERT_TRUE(eventually([&] {
        return contents(err_).find("orvell-cli: scanning 9600 8N1 (1 of 1), address ") !=
               std::string::npos;
    })) << contents(err_);
    EXPECT_EQ(lineCount(contents(out_)), 2U) << "3 and 17, and no summary yet: " << contents(out_);
    kill(cli.pid(), SIGINT);
    EXPECT_EQ(cli.exitStatus(), 130) << contents(err_);
    const std::string out = contents(out_);
    EXPECT_TRUE(std::regex_search(
        out, std::regex(R"(\n2 instruments found in \d+ ms, stopped \(covered: 9600 8N1 )"
                        R"(addresses 1-(\d+); not covered: 9600 8N1 addresses \d+-247; )")))
        << out;
}

// Runs `command` in bash with its standard output piped to `head -1`, and the program's own
// exit status on the last line of standard error.
std::vector<std::string> throughHeadOne(const std::string& command) {
    return {"/bin/bash", "-c", command + " | head -1; echo \"status ${PIPESTATUS[0]}\" >&2"};
}

// A reader that goes away (`| head -1`) ends a watch as a failed write does: said on standard
// error, status 2, never SIGPIPE; the line is released, and the next command opens it.
TEST_F(CliProgram, AClosedPipeEndsAWatchAndReleasesTheLine) {
    ChildProcess cli(throughHeadOne(std::string(ORVELL_CLI_PROGRAM) +
                                    " watch COM1 3 --period-ms 20 --timeout-ms 1000"),
                     out_, err_);
    ASSERT_TRUE(cli.exitStatus());
    EXPECT_EQ(lineCount(contents(out_)), 1U) << contents(out_);
    const std::string err = contents(err_);
    EXPECT_NE(err.find("orvell-cli: standard output cannot be written: Broken pipe"),
              std::string::npos)
        << err;
    EXPECT_TRUE(err.ends_with("status 2\n")) << err;
    const CliRun read = bus_.run({"read", "COM1", "3", "--timeout-ms", "1000"});
    EXPECT_EQ(read.status, 0) << read.err;
}

// A commissioning run piped to `head -1` keeps every outcome in its report: the second
// transmitter's row is in the report before its line fails on the closed pipe, and a run
// started again gives neither address twice.
TEST_F(CliProgram, TheReportIsIntactAfterHeadOne) {
    const fs::path report = bus_.folder().root() / "report.csv";
    ChildProcess cli(throughHeadOne(std::string(ORVELL_CLI_PROGRAM) +
                                    " commission COM1 --addresses 11-13 --factory-address 3"
                                    " --timeout-ms 200 --period-ms 20 --report " +
                                    report.string()),
                     out_, err_);
    ASSERT_GT(cli.pid(), 0);
    ASSERT_TRUE(eventually([&] {
        return contents(err_).find("the next address to give: 12") != std::string::npos;
    })) << contents(err_);
    bus_.bus().connect(transmitterAt(3));
    EXPECT_TRUE(cli.exitStatus());
    const std::string err = contents(err_);
    EXPECT_TRUE(err.ends_with("status 2\n")) << err;
    EXPECT_NE(err.find("standard output cannot be written"), std::string::npos) << err;
    EXPECT_EQ(lineCount(contents(out_)), 1U) << contents(out_);
    const std::string text = contents(report);
    EXPECT_EQ(readReport(text, false).given, (std::set<std::uint8_t>{11, 12})) << text;
    EXPECT_NE(text.find(",3,12,9600,none,"), std::string::npos) << text;
    EXPECT_EQ(bus_.run({"read", "COM1", "12", "--timeout-ms", "1000"}).status, 0);
}

struct StatusCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    bool errorLine;  // one line on standard error
};

class CliProgramStatus : public CliProgram, public testing::WithParamInterface<StatusCase> {};

TEST_P(CliProgramStatus, TellsTheOutcome) {
    std::vector<std::string> args = GetParam().args;
    args.insert(args.begin(), ORVELL_CLI_PROGRAM);
    ChildProcess cli(args, out_, err_);
    EXPECT_EQ(cli.exitStatus(), GetParam().status);
    EXPECT_EQ(lineCount(contents(err_)), GetParam().errorLine ? 1U : 0U) << contents(err_);
}

// Results that cannot be written are a failure, said in one line with its cause.
TEST_F(CliProgram, ResultsIntoAFullDiskFail) {
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"scan", "COM1", "--fast", "--from", "17", "--to", "17"},
             {"read", "COM1", "17", "--timeout-ms", "1000"},
             {"regs", "COM1", "17", "2", "3", "--timeout-ms", "1000"},
             {"ports"}}) {
        std::vector<std::string> args{ORVELL_CLI_PROGRAM};
        args.insert(args.end(), command.begin(), command.end());
        ChildProcess cli(args, "/dev/full", err_);
        EXPECT_EQ(cli.exitStatus(), 2) << command.front();
        EXPECT_EQ(contents(err_),
                  "orvell-cli: standard output cannot be written: No space left on device\n")
            << command.front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliProgramStatus,
    testing::Values(StatusCase{"Read", {"read", "COM1", "17", "--timeout-ms", "1000"}, 0, false},
                    StatusCase{"Silent", {"read", "COM1", "18", "--timeout-ms", "50"}, 1, true},
                    StatusCase{"Usage", {"read", "COM1", "300"}, 2, true},
                    StatusCase{"Help", {"--help"}, 0, false}, StatusCase{"NoCommand", {}, 2, true},
                    StatusCase{"CommandHelp", {"watch", "--help"}, 0, false},
                    StatusCase{"Version", {"--version"}, 0, false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace orvell::cli::test
