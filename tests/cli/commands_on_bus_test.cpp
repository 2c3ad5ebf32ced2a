// The commands against a simulated bus on a pseudo-terminal. Every wait here is given
// generously with --timeout-ms, so that a loaded machine or a sanitizer cannot make an
// instrument look silent; a wait ends as soon as its reply is in. The time-outs the program
// derives from the line are tested in real time by cli_real_time_scan_test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/arguments/port_name.h"
#include "cli/exit_status.h"
#include "cli/output/help_text.h"
#include "cli/platform/console.h"
#include "cli/run.h"
#include "serial/cn_comm.h"
#include "serial/port_folder.h"
#include "tests/cli/cli_on_bus.h"

namespace orvell::cli::test {
namespace {

namespace fs = std::filesystem;

const std::string kPatience = "1000";  // --timeout-ms

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> result;
    std::istringstream in(row);
    for (std::string cell; std::getline(in, cell, ',');) {
        result.push_back(cell);
    }
    if (!row.empty() && row.back() == ',') {
        result.emplace_back();
    }
    return result;
}

// The window's own pacing, one probe every 310 ms, over a few addresses.
TEST(CliScan, FindsTheInstrumentsWithTheWindowsPacing) {
    CliOnBus bus({transmitterAt(3), transmitterAt(17), transmitterAt(42), transmitterAt(120)});
    const CliRun run = bus.run({"scan", "COM1", "--from", "2", "--to", "4"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(foundAddresses(run.out), (std::set<int>{3}));
    EXPECT_NE(run.out.find("address 3 at 9600 8N1: value 10"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("parity none, baud 9600"), std::string::npos) << run.out;
}

TEST(CliScan, NothingFoundIsNoAnswer) {
    CliOnBus bus({transmitterAt(3)});
    const CliRun run = bus.run({"scan", "COM1", "--fast", "--from", "4", "--to", "6"});
    EXPECT_EQ(run.status, kNoAnswer);
    EXPECT_TRUE(foundAddresses(run.out).empty());
}

// Two new transmitters at the factory address: their replies collide. How they overlap is
// up to the line and the machine: a frame with a bad CRC, or bytes that make no frame.
TEST(CliScan, WarnsOfAGarbledReplyWhereTwoShareAnAddress) {
    Transmitter second = transmitterAt(1);
    second.basePressure = 50.0F;
    CliOnBus bus({transmitterAt(1), second, transmitterAt(3)});
    const CliRun run = bus.run({"scan", "COM1", "--from", "1", "--to", "3"});
    EXPECT_EQ(run.status, kDone);
    EXPECT_EQ(foundAddresses(run.out), (std::set<int>{3})) << "no value from a garbled reply";
    const bool badCrc =
        run.err.find("warning: address 1 at 9600 8N1: a reply with a bad CRC") != std::string::npos;
    const bool noFrame =
        run.err.find("warning: address 1 at 9600 8N1: a garbled reply") != std::string::npos;
    EXPECT_TRUE(badCrc || noFrame) << run.err;
    EXPECT_NE(run.err.find("two instruments may share this address"), std::string::npos);
    EXPECT_EQ(run.out.find("warning"), std::string::npos) << "said once, on standard error";
}

TEST(CliRead, ReadsValueTemperatureAndLine) {
    Transmitter warm = transmitterAt(17, 19200, 2);
    warm.temperature = 21.5F;
    CliOnBus bus({transmitterAt(3), warm});
    const CliRun run = bus.run({"read", "COM1", "17", "--baud", "19200", "--parity", "even",
                                "--timeout-ms", kPatience, "--json"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_NE(run.out.find(R"("temperature":21.500)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"("parity":"even","baud":19200)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"("value":11)"), std::string::npos) << run.out;
}

struct PortForm {
    const char* name;
    sim::EndpointSpec endpoint;
};

class CliPortForms : public testing::TestWithParam<PortForm> {};

// A port named by its device path or as a gateway, not through the port folder.
TEST_P(CliPortForms, ReachTheBus) {
    const TestPortFolder folder;
    sim::SimBusOptions options;
    options.endpoint = GetParam().endpoint;
    if (options.endpoint.kind == sim::EndpointSpec::Kind::Link) {
        options.endpoint.path = (folder.root() / "elsewhere" / "adapter").string();
    }
    options.transmitters = {transmitterAt(5)};
    sim::SimBus bus(options);
    bus.start();
    std::ostringstream out;
    std::ostringstream err;
    Console console{out, err};
    const int status = run({"read", bus.device(), "5", "--timeout-ms", kPatience}, console);
    EXPECT_EQ(status, kDone) << err.str();
    EXPECT_NE(out.str().find("address 5: value 10"), std::string::npos) << out.str();
    bus.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliPortForms,
    testing::Values(PortForm{"DevicePath", {sim::EndpointSpec::Kind::Link, ""}},
                    PortForm{"Gateway", {sim::EndpointSpec::Kind::Listen, "127.0.0.1:0"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Without a COM entry in the port folder, COMn is the automatic numbering's device, and every
// message names it; a port folder's COMn goes by its name alone.
TEST(CliPortNames, NameTheDeviceTheAutomaticNumberingGives) {
    const TestPortFolder folder;
    const fs::path devices = folder.root() / "dev";
    fs::create_directories(devices);
    fs::create_symlink("/dev/null", devices / "ttyUSB0");
    EXPECT_EQ(shownPortName("COM1", {1, ""}, PortEntries::now(devices)),
              "COM1 (" + (devices / "ttyUSB0").string() + ")");
    EXPECT_EQ(shownPortName("COM2", {2, ""}, PortEntries::now(devices)), "COM2") << "none there";
    EXPECT_EQ(shownPortName("/dev/ttyUSB0", {0, "/dev/ttyUSB0"}, PortEntries::now(devices)),
              "/dev/ttyUSB0");
    folder.link(1, devices / "ttyUSB0");
    EXPECT_EQ(shownPortName("COM1", {1, ""}, PortEntries::now(devices)), "COM1");
}

// A device path relative to the working folder reaches the bus.
TEST(CliPortNames, ARelativePathReachesTheBus) {
    CliOnBus bus({transmitterAt(3)});
    const fs::path before = fs::current_path();
    fs::current_path(bus.folder().ports());
    const CliRun relative = bus.run({"read", "./COM1", "3", "--timeout-ms", kPatience});
    fs::current_path(before);
    EXPECT_EQ(relative.status, kDone) << relative.err;
}

TEST(CliPorts, ListsTheLinkedPortWithItsDevice) {
    CliOnBus bus({transmitterAt(3)});
    const CliRun run = bus.run({"ports"});
    EXPECT_EQ(run.status, kDone);
    EXPECT_EQ(run.out, "COM1\t" + bus.bus().device() + "\n");
}

// The silent instrument's cells stay empty from the round after it fell silent; the other
// instrument's values go on.
TEST(CliWatch, WritesACompleteCsvWithGapsWhereAnInstrumentWasSilent) {
    CliOnBus bus({transmitterAt(3), transmitterAt(17)});
    const fs::path csv = bus.folder().root() / "watch.csv";
    // Once the second round has begun, 17 falls silent.
    bool silenced = false;
    const auto silenceAfterFirstRound = [&] {
        if (!silenced && bus.requestsHeard() >= 3) {
            silenced = bus.bus().setFaults(17, {.silent = true});
        }
        return false;
    };
    const CliRun run = bus.run({"watch", "COM1", "3", "17", "--count", "3", "--period-ms", "10",
                                "--csv", csv.string(), "--timeout-ms", "200"},
                               silenceAfterFirstRound);
    EXPECT_EQ(run.status, kDone) << "each answered once: " << run.err;
    std::ifstream in(csv);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the last row is complete";
    const auto rows = lines(text);
    ASSERT_EQ(rows.size(), 4U) << text;
    EXPECT_EQ(rows[0], "time,address 3,address 17");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto row = cells(rows[i]);
        ASSERT_EQ(row.size(), 3U) << rows[i];
        EXPECT_EQ(row[0].size(), std::string("2026-12-15T18:45:05.123Z").size()) << row[0];
        EXPECT_FALSE(row[1].empty()) << rows[i];
        EXPECT_EQ(row[2].empty(), i > 1) << rows[i];
    }
}

// Stopped during its second round's wait: the first round's row, and no row of a round cut
// short. A watch without a count ends so, done; one stopped before its count is not.
TEST(CliWatch, StopsWhenAskedWithTheRowsSoFar) {
    for (const bool counted : {false, true}) {
        CliOnBus bus({transmitterAt(3)});
        std::vector<std::string> args{
            "watch", "COM1", "3", "--csv", "-", "--period-ms", "10", "--timeout-ms", kPatience};
        if (counted) {
            args.insert(args.end(), {"--count", "5"});
        }
        const CliRun run = bus.run(args, [&] { return bus.requestsHeard() >= 2; });
        EXPECT_EQ(run.status, counted ? kStopped : kDone) << run.err;
        const auto rows = lines(run.out);
        ASSERT_EQ(rows.size(), 2U) << run.out;
        EXPECT_EQ(cells(rows[1]).size(), 2U);
        EXPECT_FALSE(cells(rows[1])[1].empty()) << rows[1];
    }
}

// A watched address that never answered is no answer, even where another did.
TEST(CliWatch, AnAddressThatNeverAnsweredIsNoAnswer) {
    CliOnBus bus({transmitterAt(3)});
    const CliRun run = bus.run(
        {"watch", "COM1", "3", "99", "--count", "2", "--period-ms", "10", "--timeout-ms", "100"});
    EXPECT_EQ(run.status, kNoAnswer) << run.err;
    EXPECT_EQ(lines(run.out).size(), 2U) << run.out;
}

// A stop asked just before a command's write: nothing is written, the command says it was
// stopped and ends with the stop's status. Each stop holds from the request named on.
struct StopBeforeWrite {
    const char* name;
    std::vector<std::string> args;
    std::size_t requestsBefore;  // heard before the stop: the checks and reads ahead of the write
};

class CliStopBeforeWrite : public testing::TestWithParam<StopBeforeWrite> {};

TEST_P(CliStopBeforeWrite, SendsNoWrite) {
    CliOnBus bus({transmitterAt(3)});
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"--timeout-ms", "200"});
    const CliRun run =
        bus.run(args, [&] { return bus.requestsHeard() >= GetParam().requestsBefore; });
    EXPECT_EQ(run.status, kStopped) << run.err;
    EXPECT_EQ(lines(run.err).size(), 1U) << run.err;
    EXPECT_NE(run.err.find("stopped"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(bus.writesHeard(), 0U);
    EXPECT_EQ(bus.requestsHeard(), GetParam().requestsBefore) << "no request after the stop";
    const auto unchanged = bus.bus().transmitter(3);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->baudCode, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliStopBeforeWrite,
    testing::Values(
        // Two checks that 60 is free, the read at 3: the write would be next.
        StopBeforeWrite{"SetAddress", {"set-address", "COM1", "3", "60"}, 3},
        StopBeforeWrite{
            "SetLine", {"set-line", "COM1", "3", "--baud", "19200", "--parity", "none"}, 1},
        StopBeforeWrite{"WriteRegs", {"write-regs", "COM1", "3", "2", "0", "--multiple"}, 0}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A failure that points at what to do: the line options where an instrument runs at other
// settings, and a device that took a register's new value as its address.
struct PointedFailure {
    const char* name;
    std::vector<std::string> args;
    std::string said;
};

class CliPointedFailure : public testing::TestWithParam<PointedFailure> {};

TEST_P(CliPointedFailure, SaysWhatToDo) {
    CliOnBus bus({transmitterAt(3, 19200), transmitterAt(4)});
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"--timeout-ms", "200"});
    const CliRun run = bus.run(args);
    EXPECT_EQ(run.status, kNoAnswer) << run.err;
    EXPECT_EQ(lines(run.err).size(), 1U) << run.err;
    EXPECT_NE(run.err.find(GetParam().said), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliPointedFailure,
    testing::Values(
        PointedFailure{"SetLineAtOtherSettings",
                       {"set-line", "COM1", "3", "--baud", "9600", "--parity", "none"},
                       "address 3 at 9600 8N1: no reply within 200 ms; an instrument at other "
                       "settings is reached with --line-baud and --line-parity"},
        PointedFailure{"WriteOfTheAddressRegister",
                       {"write-regs", "COM1", "4", "3", "9", "--multiple"},
                       "a frame from address 9, not the reply to this request: the device has "
                       "most likely taken the value written as its address and answers at 9 "
                       "now"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// set-address in JSON tells where the instrument was and where it is.
TEST(CliChange, SetAddressInJsonHasBothAddresses) {
    CliOnBus bus({transmitterAt(3)});
    const CliRun run = bus.run({"set-address", "COM1", "3", "5", "--timeout-ms", "300", "--json"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_TRUE(run.out.starts_with(R"({"command":"set-address","old_address":3,"address":5,)"))
        << run.out;
}

// A stop that comes once the write is on the wire: the change is finished, read back and
// reported.
TEST(CliChange, AWriteUnderWayIsFinishedWhenStopped) {
    CliOnBus bus({transmitterAt(3)});
    const CliRun run = bus.run({"set-address", "COM1", "3", "60", "--timeout-ms", kPatience},
                               [&] { return bus.writesHeard() >= 1; });
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(run.out, "address 3 is now 60 (echoed from address 60, read back)\n");
    EXPECT_TRUE(bus.bus().transmitter(60));
}

// A read waiting for a silent address ends on the stop, not at its time-out.
TEST(CliRead, AStopEndsTheWait) {
    CliOnBus bus({transmitterAt(3)});
    const auto start = std::chrono::steady_clock::now();
    const CliRun run = bus.run({"read", "COM1", "99", "--timeout-ms", "60000"},
                               [&] { return bus.requestsHeard() >= 1; });
    EXPECT_EQ(run.status, kStopped) << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(CliChange, SetAddressConfirmsAtTheNewAddress) {
    CliOnBus bus({transmitterAt(3), transmitterAt(17)});
    const CliRun run = bus.run({"set-address", "COM1", "3", "5", "--timeout-ms", "300"});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(run.out, "address 3 is now 5 (echoed from address 5, read back)\n");
    EXPECT_TRUE(bus.bus().transmitter(5));
    EXPECT_FALSE(bus.bus().transmitter(3));
}

// The port follows the instrument to its new settings; the strict line would leave it
// unheard at the old ones.
TEST(CliChange, SetLineConfirmsAtTheNewSettings) {
    CliOnBus bus({transmitterAt(3)});
    const CliRun run = bus.run({"set-line", "COM1", "3", "--baud", "19200", "--parity", "even",
                                "--timeout-ms", kPatience});
    EXPECT_EQ(run.status, kDone) << run.err;
    // A pseudo-terminal keeps no parity bit: said once, and not claimed for the port.
    EXPECT_EQ(run.out,
              "address 3 now runs at 19200 8E1 (read back from its registers; the port itself "
              "runs 19200 8N1)\n");
    EXPECT_NE(run.err.find("warning: COM1 keeps no parity bit"), std::string::npos) << run.err;
    const auto changed = bus.bus().transmitter(3);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->baudCode, 4);
    EXPECT_EQ(changed->parityCode, 2);
}

struct RefusedChange {
    const char* name;
    std::vector<std::string> args;
};

class CliRefusedChange : public testing::TestWithParam<RefusedChange> {};

TEST_P(CliRefusedChange, ExitsWithNoAnswer) {
    Transmitter stubborn = transmitterAt(3);
    stubborn.faults.locked = true;
    CliOnBus bus({stubborn});
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"--timeout-ms", "300"});
    const CliRun run = bus.run(args);
    EXPECT_EQ(run.status, kNoAnswer);
    EXPECT_NE(run.err.find("refused: exception 4 (server device failure)"), std::string::npos)
        << run.err;
    EXPECT_EQ(lines(run.err).size(), 1U) << run.err;
    EXPECT_EQ(bus.bus().transmitter(3)->baudCode, 3) << "nothing stored";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliRefusedChange,
    testing::Values(RefusedChange{"Address", {"set-address", "COM1", "3", "5"}},
                    RefusedChange{
                        "Line", {"set-line", "COM1", "3", "--baud", "19200", "--parity", "even"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct BadInput {
    const char* name;
    std::vector<std::string> args;
    std::string fault;  // what the one-line error names
};

class CliBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(CliBadInput, SaysWhatIsWrongAndWritesNothing) {
    CliOnBus bus({transmitterAt(3), transmitterAt(17)});
    const CliRun run = bus.run(GetParam().args);
    EXPECT_EQ(run.status, kBadUsage);
    EXPECT_EQ(lines(run.err).size(), 1U) << run.err;
    EXPECT_NE(run.err.find(GetParam().fault), std::string::npos) << run.err;
    EXPECT_EQ(bus.writesHeard(), 0U);
    EXPECT_EQ(bus.bus().transmitter(3)->baudCode, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliBadInput,
    testing::Values(
        BadInput{"AddressZero", {"read", "COM1", "0"}, "slave address 0 is outside 1..247"},
        BadInput{"Address248", {"set-address", "COM1", "3", "248"}, "248 is outside 1..247"},
        BadInput{"UnknownBaud",
                 {"set-line", "COM1", "3", "--baud", "14400", "--parity", "none"},
                 "unknown baud rate 14400"},
        BadInput{"UnknownParity", {"scan", "COM1", "--parity", "mark"}, "unknown parity mark"},
        BadInput{"MissingPort", {"read", "COM7", "3"}, "COM7: no such port"},
        BadInput{"NotAPort", {"read", "ttyUSB0", "3"}, "port ttyUSB0 is none of"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(CliBadInput, ABusyPortIsNamedAsBusy) {
    CliOnBus bus({transmitterAt(3)});
    CnComm holder;
    holder.SetPort(1);
    ASSERT_TRUE(holder.Open());
    const CliRun run = bus.run({"read", "COM1", "3"});
    EXPECT_EQ(run.status, kBadUsage);
    EXPECT_EQ(run.err, "orvell-cli: COM1: busy: another program holds it\n");
}

struct TraceCase {
    const char* name;
    sim::Faults faults;
    std::string meaning;  // what the tool made of the reply
};

class CliTrace : public testing::TestWithParam<TraceCase> {};

// One line for each request sent, one for what was heard: the time since the start, the
// direction, the bytes, the meaning. The read's first request is that of the primary value.
TEST_P(CliTrace, ShowsTheFramesOnTheWire) {
    Transmitter transmitter = transmitterAt(5);
    transmitter.faults = GetParam().faults;
    CliOnBus bus({transmitter});
    const CliRun run =
        bus.run({"read", "COM1", "5", "--no-temperature", "--trace", "--timeout-ms", "500"});
    const std::vector<std::string> err = lines(run.err);
    ASSERT_GE(err.size(), 2U) << run.err;
    EXPECT_TRUE(std::regex_match(err[0], std::regex(R"(trace  \d+\.\d{3} ms  sent   )"
                                                    R"(05 03 00 00 00 02 C5 8F)")))
        << err[0];
    EXPECT_TRUE(std::regex_match(err[1], std::regex(R"(trace  \d+\.\d{3} ms  heard  )"
                                                    R"(05 [0-9A-F ]+  )" +
                                                    GetParam().meaning)))
        << err[1];
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliTrace,
    testing::Values(
        TraceCase{"Good", {}, "good"}, TraceCase{"BadCrc", {.badCrc = true}, "bad CRC"},
        TraceCase{"Exception", {.exceptionCode = 2}, R"(exception 2 \(illegal data address\))"},
        // Named as the read judges it.
        TraceCase{"ShortReply", {.shortByteCount = 2}, "does not fit the request"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace orvell::cli::test

namespace orvell::cli::test {
namespace {

// The exit statuses the help's table gives, read from the general help: the number that
// begins each row of the table.
std::set<int> statusesInTheHelp() {
    const std::string help = generalHelp();
    const std::size_t table = help.find("Exit status, the same for every command:\n");
    EXPECT_NE(table, std::string::npos) << help;
    std::set<int> statuses;
    std::istringstream rows(help.substr(table));
    std::string row;
    std::getline(rows, row);
    const std::regex status(R"(^  (\d+) +\S.*)");
    while (std::getline(rows, row) && row.starts_with("  ")) {
        std::smatch match;
        if (std::regex_match(row, match, status)) {
            statuses.insert(std::stoi(match[1]));
        }
    }
    return statuses;
}

// Each command, brought to each outcome its help's table names, against a bus of 3 and 17.
struct StatusCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::size_t stopAfter = 0;  // requests heard before a stop; 0: none
};

const std::vector<StatusCase>& statusCases() {
    static const std::vector<StatusCase> cases{
        {"PortsDone", {"ports"}, kDone},
        {"ReadDone", {"read", "COM1", "3", "--timeout-ms", kPatience}, kDone},
        {"ReadSilent", {"read", "COM1", "99", "--timeout-ms", "50"}, kNoAnswer},
        {"ReadBadAddress", {"read", "COM1", "300"}, kBadUsage},
        {"ReadMissingPort", {"read", "COM7", "3"}, kBadUsage},
        {"ReadStopped", {"read", "COM1", "99", "--timeout-ms", "60000"}, kStopped, 1},
        {"ScanDone", {"scan", "COM1", "--fast", "--from", "3", "--to", "3"}, kDone},
        {"ScanNothing", {"scan", "COM1", "--fast", "--from", "4", "--to", "5"}, kNoAnswer},
        {"ScanStopped", {"scan", "COM1", "--fast", "--from", "1", "--to", "247"}, kStopped, 2},
        {"WatchDone", {"watch", "COM1", "3", "--count", "1", "--timeout-ms", kPatience}, kDone},
        {"WatchNeverAnswered",
         {"watch", "COM1", "3", "99", "--count", "2", "--period-ms", "10", "--timeout-ms", "250"},
         kNoAnswer},
        {"WatchStoppedWithoutCount",
         {"watch", "COM1", "3", "--period-ms", "10", "--timeout-ms", kPatience},
         kDone,
         2},
        {"WatchStoppedBeforeItsCount",
         {"watch", "COM1", "3", "--count", "5", "--period-ms", "10", "--timeout-ms", kPatience},
         kStopped,
         2},
        {"SetAddressDone", {"set-address", "COM1", "3", "60", "--timeout-ms", "200"}, kDone},
        {"SetAddressTaken",
         {"set-address", "COM1", "3", "17", "--timeout-ms", kPatience},
         kForbidden},
        {"SetAddressSilent", {"set-address", "COM1", "99", "60", "--timeout-ms", "50"}, kNoAnswer},
        {"SetLineStopped",
         {"set-line", "COM1", "3", "--baud", "19200", "--parity", "none", "--timeout-ms", "200"},
         kStopped,
         1},
        {"RegsDone", {"regs", "COM1", "17", "2", "3", "--timeout-ms", kPatience}, kDone},
        {"RegsRefused", {"regs", "COM1", "17", "200", "--timeout-ms", kPatience}, kNoAnswer},
        {"WriteRegsDone",
         {"write-regs", "COM1", "3", "2", "0", "--multiple", "--timeout-ms", kPatience},
         kDone},
        {"CommissionStopped",
         {"commission", "COM1", "--addresses", "20", "--factory-address", "99", "--timeout-ms",
          "50", "--period-ms", "10"},
         kStopped,
         3},
        {"CommissionBadList", {"commission", "COM1", "--addresses", "0-3"}, kBadUsage},
    };
    return cases;
}

class CliExitStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(CliExitStatus, IsTheOneTheHelpGives) {
    CliOnBus bus({transmitterAt(3), transmitterAt(17)});
    const std::size_t stopAfter = GetParam().stopAfter;
    const CliRun run =
        bus.run(GetParam().args, [&] { return stopAfter > 0 && bus.requestsHeard() >= stopAfter; });
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_TRUE(statusesInTheHelp().contains(run.status)) << run.status;
}

INSTANTIATE_TEST_SUITE_P(Table, CliExitStatus, testing::ValuesIn(statusCases()),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Every row of the help's table is an outcome some command above comes to.
TEST(CliExitStatusTable, EachRowIsReachedByACommand) {
    std::set<int> reached;
    for (const StatusCase& one : statusCases()) {
        reached.insert(one.status);
    }
    EXPECT_EQ(statusesInTheHelp(), reached);
}

}  // namespace
}  // namespace orvell::cli::test
