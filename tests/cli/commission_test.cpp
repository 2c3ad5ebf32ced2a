// orvell-cli commission against the simulated bus: new transmitters, all at the factory
// address 1, connected one after another by a technician who answers the tool's prompts, and
// once against a Modbus device of libmodbus's making. Waits are short (--timeout-ms 250,
// --period-ms 20): no wait is what is tested here, and a read that is answered ends as soon as
// its reply is in. 250 ms leaves a transmitter that takes 60 ms to answer the time a busy
// machine may keep the simulated bus from the processor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "cli/exit_status.h"
#include "cli/platform/console.h"
#include "cli/run.h"
#include "cli/steps/commission_record.h"
#include "tests/cli/cli_on_bus.h"
#include "tests/serial/test_port_folder.h"
#include "tests/support/foreign_rtu_device.h"

namespace orvell::cli::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint8_t kFactory = 1;

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A new transmitter: at the factory address, its pressure telling it from the others.
Transmitter fresh(float pressure) {
    Transmitter transmitter = transmitterAt(kFactory);
    transmitter.basePressure = pressure;
    return transmitter;
}

// A technician at the bench with a batch of new transmitters, connected a group at a time
// (a group of two: connected together by mistake). Each time the tool asks for the next
// transmitter, the next group is connected, unless one is still at the factory address; each
// time the tool says to disconnect one there, the one connected last is. It stands in for
// the operator's stop request, which the tool asks on its own thread between its requests,
// and stops the tool once asked for more than the batch holds, or once `stopWhen` holds, or
// after 30 s, so that a tool waiting for what never comes fails its test rather than hangs.
class Technician {
  public:
    Technician(CliOnBus& bus, std::vector<std::vector<Transmitter>> batch,
               const std::ostringstream& err, std::function<bool()> stopWhen)
        : bus_(bus), batch_(std::move(batch)), err_(err), stopWhen_(std::move(stopWhen)) {}

    bool operator()() {
        const std::string said = err_.str();
        if (count(said, "disconnect") > disconnected_) {
            ++disconnected_;
            writesAtDisconnect_.push_back(bus_.writesHeard());
            bus_.bus().disconnect(kFactory);
        }
        if (count(said, "connect the next transmitter") > asked_) {
            ++asked_;
            if (!bus_.bus().transmitter(kFactory)) {
                if (next_ == batch_.size()) {
                    stopped_ = true;
                } else {
                    for (const Transmitter& transmitter : batch_[next_++]) {
                        bus_.bus().connect(transmitter);
                    }
                    factoryRequestsAtConnect_ = bus_.bus().requestsSeen(kFactory);
                }
            }
        }
        stopped_ =
            stopped_ || (stopWhen_ && stopWhen_()) || std::chrono::steady_clock::now() > giveUp_;
        return stopped_;
    }

    std::size_t groupsConnected() const { return next_; }
    // Requests to the factory address since the last group was connected.
    std::uint64_t factoryRequestsSinceConnect() const {
        return bus_.bus().requestsSeen(kFactory) - factoryRequestsAtConnect_;
    }

    // The writes the bus had heard each time a transmitter was disconnected when told.
    const std::vector<std::size_t>& writesAtDisconnect() const { return writesAtDisconnect_; }

  private:
    CliOnBus& bus_;
    std::vector<std::vector<Transmitter>> batch_;
    const std::ostringstream& err_;
    std::function<bool()> stopWhen_;
    std::size_t next_ = 0;
    std::size_t asked_ = 0;
    std::size_t disconnected_ = 0;
    bool stopped_ = false;
    std::uint64_t factoryRequestsAtConnect_ = 0;
    std::vector<std::size_t> writesAtDisconnect_;
    const std::chrono::steady_clock::time_point giveUp_ = std::chrono::steady_clock::now() + 30s;
};

class CliCommission : public testing::Test {
  protected:
    // Runs commission on COM1 with the options given, the report and short waits, while the
    // technician connects `batch`, group after group.
    CliRun commission(const std::vector<std::string>& options,
                      std::vector<std::vector<Transmitter>> batch,
                      std::function<bool()> stopWhen = {}) {
        std::ostringstream out;
        std::ostringstream err;
        technician_.emplace(bus_, std::move(batch), err, std::move(stopWhen));
        std::vector<std::string> args{"commission",   "COM1", "--report",    report_.string(),
                                      "--timeout-ms", "250",  "--period-ms", "20"};
        args.insert(args.end(), options.begin(), options.end());
        // Standard error as a terminal: the progress line is drawn too.
        Console console{out, err, true, [this] { return (*technician_)(); }};
        const int status = cli::run(args, console);
        return {status, out.str(), err.str()};
    }

    // The report's rows: new address, baud, parity, value, outcome, cause.
    struct Row {
        std::string newAddress;
        std::string baud;
        std::string parity;
        double value = 0;
        std::string outcome;
        std::string cause;
    };
    // The rows of outcomes; the rows that say an address is about to be written, each
    // followed by its round's outcome, are left out.
    std::vector<Row> rows() const {
        static const std::regex shape(
            R"(^\d{4}-\d\d-\d\dT[\d:.]+Z,1,(\d*),(\d*),(\w*),([\d.]*),([\d.]*),(\w+),(.*)$)");
        std::vector<Row> result;
        std::istringstream lines(contents(report_));
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line + "\n", reportHeader());
        while (std::getline(lines, line)) {
            std::smatch cells;
            EXPECT_TRUE(std::regex_match(line, cells, shape)) << line;
            if (!cells.empty() && cells[6] != "writing") {
                result.push_back({cells[1], cells[2], cells[3],
                                  cells[4].length() > 0 ? std::stod(cells[4]) : 0.0, cells[6],
                                  cells[7]});
            }
        }
        return result;
    }

    // How many transmitters the bus has at each address.
    std::map<int, int> addressesOnTheBus() {
        std::map<int, int> addresses;
        for (const Transmitter& transmitter : bus_.bus().transmitters()) {
            ++addresses[transmitter.address];
        }
        return addresses;
    }

    // A transmitter already on the bus, at an address outside every list here.
    CliOnBus bus_{{transmitterAt(100)}};
    const fs::path report_ = bus_.folder().root() / "report.csv";
    std::optional<Technician> technician_;
};

// Each is waited for, given the next address and the new line settings, and read back there.
// They differ as devices do: one slow to answer, one that echoes the change from its old
// address, one that cuts frames by silence alone.
TEST_F(CliCommission, GivesFiveTransmittersOneAfterAnotherTheirAddressesAndLine) {
    Transmitter slow = fresh(220);
    slow.latency = {40ms, 60ms};
    Transmitter oldEcho = fresh(230);
    oldEcho.addressEcho = sim::AddressEcho::FromOldAddress;
    Transmitter bySilence = fresh(240);
    bySilence.cutting = sim::FrameCutting::BySilenceAlone;
    const CliRun run = commission({"--addresses", "11-15", "--baud", "19200", "--parity", "even"},
                                  {{fresh(210)}, {slow}, {oldEcho}, {bySilence}, {fresh(250)}});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(count(contents(report_), ",writing,"), 5U) << "one before each write";
    const std::vector<Row> rows = this->rows();
    ASSERT_EQ(rows.size(), 5U) << contents(report_);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int address = 11 + static_cast<int>(i);
        EXPECT_EQ(rows[i].newAddress, std::to_string(address));
        EXPECT_EQ(rows[i].outcome, "commissioned") << rows[i].cause;
        EXPECT_EQ(rows[i].baud, "19200");
        EXPECT_EQ(rows[i].parity, "even");
        EXPECT_NEAR(rows[i].value, 210.0 + 10.0 * static_cast<double>(i), 3.0) << "its own value";
        const auto done = bus_.bus().transmitter(static_cast<std::uint8_t>(address));
        ASSERT_TRUE(done) << address;
        EXPECT_EQ(done->baudCode, 4);
        EXPECT_EQ(done->parityCode, 2);
    }
    EXPECT_EQ(addressesOnTheBus(),
              (std::map<int, int>{{11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {100, 1}}));
    // Each write of an address follows at once on a read at the factory address that found
    // one transmitter alone: one connected meanwhile would take the address too.
    const sim::Bytes* before = nullptr;
    std::size_t addressWrites = 0;
    for (const sim::FrameRecord& frame : bus_.bus().frames()) {
        if (frame.direction != sim::Direction::Received) {
            continue;
        }
        if (frame.bytes.size() > 3 && frame.bytes[0] == kFactory && frame.bytes[1] == 0x10 &&
            frame.bytes[3] == 0x03) {
            ++addressWrites;
            ASSERT_NE(before, nullptr);
            EXPECT_EQ(before->at(0), kFactory);
            EXPECT_EQ(before->at(1), 0x03) << "a read";
        }
        before = &frame.bytes;
    }
    EXPECT_EQ(addressWrites, 5U);
    EXPECT_EQ(count(run.out, "is now 1"), 5U) << run.out;
    EXPECT_NE(run.err.find("] 100% 5 of 5 addresses given, the last 15"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("5 addresses given in this run (11-15), 0 not commissioned"),
              std::string::npos)
        << run.err;
}

// Two connected at once, answering together (their replies collide) or apart (5 and 150 ms
// after each request, the second reply long after the first is in, heard all the same as each
// read hears its whole wait): nothing is written until one is taken off.
struct TwinsCase {
    const char* name;
    std::chrono::milliseconds quick;
    std::chrono::milliseconds slow;
    std::string cause;
};

class CliCommissionTwins : public CliCommission, public testing::WithParamInterface<TwinsCase> {};

TEST_P(CliCommissionTwins, WriteNothingWhileBothAnswerAtTheFactoryAddress) {
    Transmitter quick = fresh(210);
    quick.latency = {GetParam().quick, GetParam().quick};
    Transmitter slow = fresh(220);
    slow.latency = {GetParam().slow, GetParam().slow};
    const CliRun run = commission({"--addresses", "11", "--timeout-ms", "300"}, {{quick, slow}});
    EXPECT_EQ(run.status, kNoAnswer) << "the collision is an instrument not commissioned";
    ASSERT_EQ(technician_->writesAtDisconnect(), (std::vector<std::size_t>{0})) << run.err;
    EXPECT_EQ(count(run.err, "two or more transmitters answer at address 1: " + GetParam().cause +
                                 "; nothing written; disconnect all but one"),
              1U)
        << "said once: " << run.err;
    const std::vector<Row> rows = this->rows();
    ASSERT_EQ(rows.size(), 2U) << contents(report_);
    EXPECT_EQ(rows[0].outcome, "collision");
    EXPECT_EQ(rows[0].newAddress, "");
    EXPECT_EQ(rows[1].outcome, "commissioned");
    EXPECT_EQ(rows[1].newAddress, "11");
    EXPECT_NEAR(rows[1].value, 210.0, 3.0) << "the one connected first stayed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliCommissionTwins,
    testing::Values(TwinsCase{"Together", 0ms, 0ms,
                              "a reply with a bad CRC (noise on the line, or two instruments at "
                              "one address answering at once)"},
                    TwinsCase{"Apart", 5ms, 150ms, "two replies from address 1 to one request"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A transmitter whose first reply after power-up comes 400 ms late, beyond the wait: that
// reply arrives before the next request and is its late reply, not a second transmitter.
TEST_F(CliCommission, ALateFirstReplyIsNoSecondTransmitter) {
    Transmitter waking = fresh(210);
    waking.latency = {5ms, 5ms};
    waking.wakeDelay = 400ms;
    const CliRun run = commission({"--addresses", "11", "--timeout-ms", "300"}, {{waking}});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(run.err.find("two or more"), std::string::npos) << run.err;
    const std::vector<Row> rows = this->rows();
    ASSERT_EQ(rows.size(), 1U) << contents(report_);
    EXPECT_EQ(rows[0].outcome, "commissioned") << rows[0].cause;
    EXPECT_EQ(rows[0].newAddress, "11");
}

// Right before the write, with the checks at the factory address done, the transmitter is
// replaced: by a second one connected beside it, or by itself powered up anew, so that its
// echo comes 400 ms late, beyond the wait.
struct RightBeforeTheWrite {
    const char* name;
    bool second;  // a second transmitter joins; otherwise the one there restarts
    int status;
    std::string outcome;
    std::string said;
};

class CliCommissionBeforeTheWrite : public CliCommission,
                                    public testing::WithParamInterface<RightBeforeTheWrite> {};

TEST_P(CliCommissionBeforeTheWrite, IsToldByTheReadBack) {
    Transmitter first = fresh(210);
    first.latency = {5ms, 5ms};
    bool changed = false;
    const auto change = [&] {
        if (!changed && technician_->groupsConnected() == 1 &&
            technician_->factoryRequestsSinceConnect() >= 2) {
            changed = true;
            Transmitter next = fresh(220);
            next.latency = {150ms, 150ms};
            if (!GetParam().second) {
                bus_.bus().disconnect(kFactory);
                next = first;
                next.wakeDelay = 400ms;
            }
            bus_.bus().connect(next);
        }
        return false;
    };
    const CliRun run = commission({"--addresses", "11", "--timeout-ms", "300"}, {{first}}, change);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_NE((run.out + run.err).find(GetParam().said), std::string::npos) << run.out << run.err;
    const std::vector<Row> rows = this->rows();
    ASSERT_GE(rows.size(), 1U) << contents(report_);
    EXPECT_EQ(rows[0].newAddress, "11");
    EXPECT_EQ(rows[0].outcome, GetParam().outcome) << rows[0].cause;
    if (GetParam().second) {
        EXPECT_EQ(rows.size(), 1U) << "the run ends: " << contents(report_);
        EXPECT_NE(rows[0].cause.find("two instruments now answer at 11"), std::string::npos)
            << rows[0].cause;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CliCommissionBeforeTheWrite,
                         testing::Values(
                             RightBeforeTheWrite{
                                 "ASecondTransmitterJoins", true, kBadUsage, "failed",
                                 "two instruments now answer at 11 (two replies from address 11 to "
                                 "one request)"},
                             RightBeforeTheWrite{"ItsEchoComesLate", false, kDone, "commissioned",
                                                 "address 1 is now 11"}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Where the transmitter will live (the new settings) and where it is now (the factory's).
TEST_F(CliCommission, SkipsAnAddressInUseAtEitherSettings) {
    bus_.bus().connect(transmitterAt(12));
    bus_.bus().connect(transmitterAt(14, 19200, 2));
    const CliRun run = commission({"--addresses", "11-15", "--baud", "19200", "--parity", "even"},
                                  {{fresh(210)}, {fresh(220)}, {fresh(230)}});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(count(run.err, "address 12 already answers at 9600 8N1: skipped"), 1U) << run.err;
    EXPECT_EQ(count(run.err, "address 14 already answers at 19200 8E1: skipped"), 1U) << run.err;
    const std::vector<Row> rows = this->rows();
    ASSERT_EQ(rows.size(), 3U) << contents(report_);
    EXPECT_EQ(rows[0].newAddress, "11");
    EXPECT_EQ(rows[1].newAddress, "13");
    EXPECT_EQ(rows[2].newAddress, "15");
    EXPECT_EQ(addressesOnTheBus(),
              (std::map<int, int>{{11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {100, 1}}));
}

// A transmitter whose change fails is recorded with the cause, said to be disconnected, and
// the next one is commissioned. A refused write stores nothing, so its address is given to
// the next; one echoed and not confirmed may have been stored, so it is not given again.
struct FailedChange {
    const char* name;
    sim::Faults faults;
    std::string cause;     // in the report
    std::string said;      // while the failed one is still at the factory address
    std::string spent;     // the failed one's new address in the report
    std::string nextGets;  // the next one's
};

class CliCommissionFailure : public CliCommission,
                             public testing::WithParamInterface<FailedChange> {};

TEST_P(CliCommissionFailure, IsRecordedAndTheNextIsCommissioned) {
    Transmitter faulty = fresh(210);
    faulty.faults = GetParam().faults;
    const CliRun run = commission({"--addresses", "11-12"}, {{faulty}, {fresh(220)}});
    // After a refused write 12 is left to give: the technician, out of transmitters, stops.
    EXPECT_EQ(run.status, GetParam().spent.empty() ? kStopped : kNoAnswer) << run.err;
    EXPECT_EQ(count(run.err, GetParam().said), 1U) << run.err;
    const std::vector<Row> rows = this->rows();
    ASSERT_EQ(rows.size(), 2U) << contents(report_);
    EXPECT_EQ(rows[0].outcome, "failed");
    EXPECT_EQ(rows[0].cause, GetParam().cause);
    EXPECT_EQ(rows[0].newAddress, GetParam().spent);
    EXPECT_EQ(rows[1].outcome, "commissioned");
    EXPECT_EQ(rows[1].newAddress, GetParam().nextGets);
    EXPECT_NEAR(rows[1].value, 220.0, 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliCommissionFailure,
    testing::Values(
        FailedChange{"Refused",
                     {.locked = true},
                     "set-address 1 to 11: refused: exception 4 (server device failure)",
                     "address 1 still answers: that transmitter was not commissioned",
                     "",
                     "11"},
        FailedChange{"NotTaken",
                     {.stuck = true},
                     "address 11 does not confirm the change on reading back: no reply within "
                     "250 ms",
                     "address 1 still answers: the change to 11 did not take",
                     "11",
                     "12"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Ctrl-C during the third round, before its write or after it; started again with the same
// report, the run finishes the list and no address is given twice.
struct StopCase {
    const char* name;
    bool afterTheWrite;
    bool json;
};

class CliCommissionStop : public CliCommission, public testing::WithParamInterface<StopCase> {};

TEST_P(CliCommissionStop, AndARestartFinishTheListGivingNoAddressTwice) {
    std::vector<std::string> options{"--addresses", "11-14"};
    if (GetParam().json) {
        options.push_back("--json");
    }
    // The row that says 13 is about to be written is in the report: the next step is the
    // write. Or the third write heard.
    const auto midThirdRound = [this] {
        return GetParam().afterTheWrite
                   ? bus_.writesHeard() >= 3
                   : contents(report_).find(GetParam().json ? R"("new_address":13,"baud":null)"
                                                            : ",1,13,,") != std::string::npos;
    };
    const CliRun first = commission(
        options, {{fresh(210)}, {fresh(220)}, {fresh(230)}, {fresh(240)}}, midThirdRound);
    EXPECT_EQ(first.status, kStopped) << first.err;
    EXPECT_NE(first.err.find("stopped; the same command goes on from the report"),
              std::string::npos)
        << first.err;
    EXPECT_EQ(count(contents(report_), "commissioned"), GetParam().afterTheWrite ? 3U : 2U)
        << contents(report_);
    // The third is still at the factory address, or has its address; the fourth is next.
    const CliRun again = commission(options, {{fresh(240)}});
    EXPECT_EQ(again.status, kDone) << again.err;
    EXPECT_EQ(addressesOnTheBus(),
              (std::map<int, int>{{11, 1}, {12, 1}, {13, 1}, {14, 1}, {100, 1}}));
    const std::string report = contents(report_);
    EXPECT_EQ(count(report, "commissioned"), 4U) << report;
    EXPECT_EQ(readReport(report, GetParam().json).given, (std::set<std::uint8_t>{11, 12, 13, 14}));
    for (const char* address : {"11", "12", "13", "14"}) {
        const std::string field =
            GetParam().json ? std::string(R"("new_address":)") + address + R"(,"baud":9600)"
                            : std::string(",1,") + address + ",9600,";
        EXPECT_EQ(count(report, field), 1U) << address << " given once: " << report;
    }
    EXPECT_EQ(count(report, "time,factory address"), GetParam().json ? 0U : 1U) << report;
}

INSTANTIATE_TEST_SUITE_P(Table, CliCommissionStop,
                         testing::Values(StopCase{"BeforeTheWrite", false, false},
                                         StopCase{"AfterTheWriteInJson", true, true}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A run that ended between a write and its outcome (a crash) left a "writing" row for 11 and
// no outcome. The next run asks at 11 before giving it: the transmitter took it, so 11 is
// skipped and the next transmitter gets 12. Where nobody took it, 11 is given: see
// CliCommissionStop.
TEST_F(CliCommission, AWriteWithoutItsOutcomeIsAskedAtBeforeItsAddressIsGiven) {
    std::ofstream(report_) << reportHeader() << "2026-12-15T18:45:05.123Z,1,11,,,,,writing,\n";
    Transmitter tookIt = fresh(210);
    tookIt.address = 11;
    bus_.bus().connect(tookIt);
    const CliRun run = commission({"--addresses", "11-12"}, {{fresh(220)}});
    EXPECT_EQ(run.status, kDone) << run.err;
    EXPECT_EQ(count(run.err, "address 11 already answers at 9600 8N1: skipped"), 1U) << run.err;
    const std::vector<Row> rows = this->rows();
    ASSERT_EQ(rows.size(), 1U) << contents(report_);
    EXPECT_EQ(rows[0].newAddress, "12");
    EXPECT_EQ(addressesOnTheBus(), (std::map<int, int>{{11, 1}, {12, 1}, {100, 1}}));
}

// A report that cannot be read or written refuses the command before anything is sent.
struct BadReport {
    const char* name;
    std::string path;      // under the test's folder, or absolute
    std::string contents;  // written there first, unless empty
    bool json;
    std::string error;
};

class CliCommissionBadReport : public CliCommission,
                               public testing::WithParamInterface<BadReport> {};

TEST_P(CliCommissionBadReport, IsRefusedBeforeAnythingIsSent) {
    bus_.bus().connect(fresh(210));
    const fs::path path = bus_.folder().root() / GetParam().path;
    if (!GetParam().contents.empty()) {
        std::ofstream(path) << GetParam().contents;
    }
    std::vector<std::string> args{"commission", "COM1",     "--addresses",
                                  "11",         "--report", path.string()};
    if (GetParam().json) {
        args.push_back("--json");
    }
    const CliRun run = bus_.run(args);
    EXPECT_EQ(run.status, kBadUsage);
    EXPECT_EQ(count(run.err, "\n"), 1U) << run.err;
    EXPECT_NE(run.err.find(GetParam().error), std::string::npos) << run.err;
    EXPECT_EQ(bus_.bus().requestsSeen(kFactory), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliCommissionBadReport,
    testing::Values(BadReport{"InAMissingFolder", "missing/report.csv", "", false,
                              "report.csv cannot be written: No such file or directory"},
                    BadReport{"OnAFullDisk", "/dev/full", "", false,
                              "/dev/full cannot be written: No space left on device"},
                    BadReport{"AnotherFile", "watch.csv", "time,address 3\n", false,
                              "watch.csv, line 1 is not the header of a CSV commissioning report"},
                    BadReport{"ACsvReportReadAsJson", "report.csv", reportHeader(), true,
                              "report.csv, line 1 is not a row of a JSON commissioning report"},
                    BadReport{"AFolder", "", "", false, " is a folder, not a report"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A JSON report opened on a full disk fails at its first row, the one that says the address
// is about to be written: the command ends there, and nothing is written.
TEST_F(CliCommission, AReportThatCannotTakeARowEndsTheRunBeforeTheWrite) {
    bus_.bus().connect(fresh(210));
    const CliRun run =
        bus_.run({"commission", "COM1", "--addresses", "11-12", "--report", "/dev/full", "--json",
                  "--timeout-ms", "100", "--period-ms", "20"});
    EXPECT_EQ(run.status, kBadUsage);
    EXPECT_NE(run.err.find("orvell-cli: /dev/full cannot be written: No space left on device"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(bus_.writesHeard(), 0U);
    EXPECT_TRUE(bus_.bus().transmitter(1));
}

// A gateway holds its own line: a transmitter moved to other settings behind it would be lost
// to the tool. Refused before anything is sent.
TEST(CliCommissionGateway, RefusesToChangeTheLineThroughAGateway) {
    sim::SimBusOptions options;
    options.endpoint = {sim::EndpointSpec::Kind::Listen, "127.0.0.1:0"};
    options.transmitters = {transmitterAt(kFactory)};
    sim::SimBus bus(options);
    bus.start();
    const TestPortFolder folder;
    std::ostringstream out;
    std::ostringstream err;
    Console console{out, err};
    const int status = cli::run(
        {"commission", bus.device(), "--addresses", "11", "--baud", "19200", "--parity", "even"},
        console);
    EXPECT_EQ(bus.requestsSeen(kFactory), 0U);
    bus.stop();
    EXPECT_EQ(status, kBadUsage);
    EXPECT_NE(err.str().find(" is a gateway, which holds its own line: the tool cannot follow a "
                             "transmitter to 19200 8E1 through it. Commission the addresses alone"),
              std::string::npos)
        << err.str();
}

// libmodbus's server echoes the change from its old address, cuts frames by silence and does
// not know the AA query; on a pseudo-terminal and behind a gateway.
class CliCommissionForeign : public testing::TestWithParam<bool> {};

TEST_P(CliCommissionForeign, GivesADeviceOfAnotherMakerItsAddress) {
    const TestPortFolder folder;
    orvell::test::ForeignDeviceOptions options;
    options.address = kFactory;
    options.value = 42.5F;
    if (!GetParam()) {
        options.link = folder.root() / "adapter";
    }
    const orvell::test::ForeignRtuDevice device(options);
    const fs::path report = folder.root() / "report.csv";
    std::ostringstream out;
    std::ostringstream err;
    Console console{out, err};
    const int status = cli::run({"commission", device.device(), "--addresses", "20", "--report",
                                 report.string(), "--timeout-ms", "100", "--period-ms", "20"},
                                console);
    EXPECT_EQ(status, kDone) << err.str();
    EXPECT_EQ(device.address(), 20);
    EXPECT_NE(out.str().find("address 1 is now 20 at 9600 8N1: value 42.500, temperature -; "
                             "address 20, temperature: no reply within 100 ms"),
              std::string::npos)
        << out.str();
    EXPECT_NE(contents(report).find(",1,20,9600,none,42.500,,commissioned,"), std::string::npos)
        << contents(report);
}

INSTANTIATE_TEST_SUITE_P(Table, CliCommissionForeign, testing::Values(false, true),
                         [](const auto& paramInfo) {
                             return std::string(paramInfo.param ? "Gateway" : "PseudoTerminal");
                         });

}  // namespace
}  // namespace orvell::cli::test
