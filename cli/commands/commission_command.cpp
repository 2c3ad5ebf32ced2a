#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "cli/steps/address_change.h"
#include "cli/arguments/address_list.h"
#include "cli/exchange/bus_link.h"
#include "cli/commands/commands.h"
#include "cli/steps/commission_record.h"
#include "cli/steps/commission_round.h"
#include "cli/exit_status.h"
#include "cli/output/frame_trace.h"
#include "cli/exchange/instrument.h"
#include "cli/steps/instrument_reading.h"
#include "cli/steps/line_change.h"
#include "cli/exchange/open_port.h"
#include "cli/output/output.h"
#include "cli/output/progress_bar.h"
#include "cli/exchange/rest_until.h"
#include "cli/output/time_stamp.h"
#include "cli/output/warnings.h"
#include "cli/output/write_failure.h"
#include "serial/cn_comm.h"
#include "cli/steps/presence.h"

namespace orvell::cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads in a row that must find the factory address silent before the next
// transmitter is asked for: one reply lost to noise is not taken for a
// transmitter gone.
constexpr int kSilentReads = 2;
// A report holds a row per instrument: a file much larger is none of ours.
constexpr std::uintmax_t kLongestReport = 1 << 20;

// What ends the command at once: a lost line, a port that will not take the
// factory settings back, a report that cannot be written.
struct Fatal {
    std::string text;
    int status = kBadUsage;
};

// Where the records go besides standard output: a file appended to, standard
// output itself ("-"), or nowhere.
struct Report {
    std::ofstream file;
    std::ostream* out = nullptr;
    std::string name;
};

// Reads the report for the addresses an earlier run gave, then opens it for
// appending, the header first where a CSV report is new or empty. Nothing is
// sent before this is done: a report that cannot be read or written refuses
// the command.
std::set<std::uint8_t> openReport(const Arguments& a, Console& console, Report& report) {
    if (!a.reportPath) {
        return {};
    }
    if (*a.reportPath == "-") {
        report.out = &console.out;
        report.name = "standard output";
        if (!a.json) {
            console.out << reportHeader() << std::flush;
        }
        return {};
    }
    const fs::path path = *a.reportPath;
    report.name = *a.reportPath;
    std::string text;
    std::error_code error;
    if (fs::is_directory(path, error)) {
        throw Fatal{report.name + " is a folder, not a report"};
    }
    // A device (/dev/null, /dev/full) holds no earlier report: it is only written.
    if (fs::is_regular_file(path, error)) {
        if (fs::file_size(path, error) > kLongestReport) {
            throw Fatal{report.name + " is no commissioning report (larger than 1 MiB)"};
        }
        errno = 0;
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            const int cause = errno;
            throw Fatal{report.name + " cannot be read" +
                        (cause != 0 ? ": " + std::string(std::strerror(cause)) : "")};
        }
    }
    const ReportReading reading = readReport(text, a.json);
    if (!reading.error.empty()) {
        throw Fatal{report.name + ", " + reading.error +
                    ": give a report this command wrote, with --json as it was written, or "
                    "another file"};
    }
    errno = 0;
    report.file.open(path, std::ios::out | std::ios::app);
    if (text.empty() && !a.json) {
        report.file << reportHeader();
    } else if (!text.empty() && text.back() != '\n') {
        report.file << "\n";
    }
    report.file.flush();
    if (!report.file) {
        throw Fatal{writeFailure(report.name)};
    }
    report.out = &report.file;
    return reading.given;
}

// One run of the commissioning: rounds of one transmitter each, from the
// factory address to the next address of the list, until the list is used up
// or the operator stops it.
class Commissioning {
  public:
    Commissioning(const Arguments& a, Console& console, CnComm& comm, BusLink& link, Report& report,
                  std::set<std::uint8_t> given)
        : a_(a),
          console_(console),
          comm_(comm),
          link_(link),
          report_(report),
          given_(std::move(given)),
          wait_(replyWait(a)),
          askEvery_(std::max<Clock::duration>(a.period, 2 * wait_)),
          bar_(console.err, console.progressBar, a.addresses.size()),
          warnings_(console.err, &bar_) {}

    // The exit status: 1 when any instrument of this run was not commissioned,
    // 130 when stopped before the list was used up.
    // The address is chosen while the factory address is still silent, so that
    // the write follows at once on the check that one transmitter alone
    // answers there: one connected meanwhile would take the address too.
    int run() {
        for (;;) {
            const std::optional<std::uint8_t> address = freeAddress();
            if (!address) {
                return finish(!console_.stopRequested());
            }
            showProgress();
            say("connect the next transmitter (address " + factoryText() + " at " +
                lineText(a_.line) + "); the next address to give: " + std::to_string(*address));
            if (!waitForOne() || console_.stopRequested()) {
                return finish(false);
            }
            const std::optional<CommissionRecord> done = commission(*address);
            if (!done) {
                return finish(false);
            }
            if (!nextAddress(a_.addresses, given_, inUse_)) {
                return finish(true);
            }
            if (!waitForSilence(*done)) {
                return finish(false);
            }
        }
    }

    void warn(const std::string& text) { warnings_.say(text); }
    void clearProgress() { bar_.clear(); }

  private:
    void say(const std::string& line) { bar_.say(line); }
    std::string factoryText() const { return std::to_string(a_.factoryAddress); }
    bool changesLine() const { return a_.newLine != a_.line; }

    Exchange askFactory() {
        Answer<float> answer = readPrimaryValue(link_, a_.factoryAddress, wait_, Listen::WholeWait);
        if (answer.verdict.cause == ReplyVerdict::Cause::LineLost) {
            throw Fatal{a_.portText + ": " + causeText(answer.verdict, wait_)};
        }
        return std::move(answer.exchange);
    }

    // Asks at the factory address every period until one transmitter answers
    // there, twice and clearly. Two or more are recorded as a collision once,
    // and waited out until all but one are disconnected. False when stopped.
    bool waitForOne() {
        bool collisionRecorded = false;
        for (;;) {
            const Clock::time_point asked = Clock::now();
            std::vector<Exchange> reads{askFactory()};
            if (reads.back().reply) {
                reads.push_back(askFactory());
            }
            const Presence presence = presenceAt(reads, a_.factoryAddress);
            if (presence.kind == Presence::Kind::One) {
                return true;
            }
            if (presence.kind == Presence::Kind::Several && !collisionRecorded) {
                const std::string cause = "two or more transmitters answer at address " +
                                          factoryText() + ": " + presence.cause;
                record({.time = now(),
                        .factoryAddress = a_.factoryAddress,
                        .outcome = CommissionRecord::Outcome::Collision,
                        .cause = cause});
                say(cause + "; nothing written; disconnect all but one");
                collisionRecorded = true;
            }
            collisionRecorded = collisionRecorded && presence.kind == Presence::Kind::Several;
            if (!restUntil(asked + askEvery_, console_)) {
                return false;
            }
        }
    }

    // Sets the port, and the link, to `line`.
    void portTo(const LineChoice& line) {
        const AppliedLine applied = applyLine(comm_, a_.portText, line);
        if (applied.problem) {
            throw Fatal{*applied.problem};
        }
        if (applied.warning) {
            warnings_.say(*applied.warning);
        }
        link_.setLine(line);
    }

    // What answers at `address`, where the transmitter will live (the new
    // settings) and where it is now (the factory's); nothing when free. The
    // port is left at the factory's settings.
    std::optional<std::string> useOf(std::uint8_t address) {
        std::vector<LineChoice> lines{a_.newLine};
        if (changesLine()) {
            lines.push_back(a_.line);
        }
        std::optional<std::string> use;
        for (const LineChoice& line : lines) {
            if (changesLine()) {
                portTo(line);
            }
            const AddressUse found = addressUse(link_, address, wait_);
            if (found.kind == AddressUse::Kind::LineLost) {
                throw Fatal{a_.portText + ": " + addressUseText(found, address, wait_)};
            }
            if (found.kind != AddressUse::Kind::Silent) {
                use = addressUseText(found, address, wait_) + " at " + lineText(line);
                break;
            }
        }
        if (changesLine()) {
            portTo(a_.line);
        }
        return use;
    }

    // The next address of the list that nothing answers at; nothing once the
    // list is used up, or the operator stops.
    std::optional<std::uint8_t> freeAddress() {
        while (const std::optional<std::uint8_t> address =
                   nextAddress(a_.addresses, given_, inUse_)) {
            if (console_.stopRequested()) {
                return std::nullopt;
            }
            const std::optional<std::string> use = useOf(*address);
            if (!use) {
                return address;
            }
            inUse_.insert(*address);
            say(*use + ": skipped");
        }
        return std::nullopt;
    }

    // The round of the transmitter at the factory address: the changes, the
    // read-back, the record. Once written, a round is finished and recorded
    // whatever comes, but for a line change not yet sent when a stop comes.
    // Nothing when a stop came before the address was written.
    std::optional<CommissionRecord> commission(std::uint8_t address) {
        const BusLink::WriteUnderWay underWay(link_);
        RoundFacts facts{.factoryAddress = a_.factoryAddress, .newAddress = address};
        toReport({.time = now(),
                  .factoryAddress = a_.factoryAddress,
                  .newAddress = address,
                  .outcome = CommissionRecord::Outcome::Writing});
        std::optional<StepFailure> failure;
        const AddressChange change = changeAddress(link_, a_.factoryAddress, address, wait_);
        if (change.echo.cause == ReplyVerdict::Cause::Stopped) {
            return std::nullopt;
        }
        facts.addressEcho = change.echo;
        failure = change.failure;
        if (failure) {
            facts.addressFailure = failure->text;
        } else if (changesLine()) {
            const LineChange lineChange =
                changeLine(comm_, link_, a_.portText, address, a_.newLine, wait_);
            if (lineChange.portWarning) {
                warnings_.say(*lineChange.portWarning);
            }
            failure = lineChange.failure;
            if (failure) {
                facts.lineFailure = failure->text;
            }
        }
        if (!failure) {
            const InstrumentReading reading = readInstrument(link_, address, wait_, true);
            facts.reading = reading.result;
            if (reading.valueVerdict.cause == ReplyVerdict::Cause::LineLost) {
                failure = {a_.portText + ": " + causeText(reading.valueVerdict, wait_), kBadUsage};
            }
        }
        const CommissionRecord done = recordOf(facts, now());
        record(done);
        if (failure && failure->status == kBadUsage) {
            throw Fatal{failure->text};
        }
        if (changesLine()) {
            portTo(a_.line);
        }
        return done;
    }

    // Asks at the factory address every period until it is silent twice in a
    // row: the transmitter just done has moved. One still there is said once.
    // False when stopped.
    bool waitForSilence(const CommissionRecord& done) {
        int silent = 0;
        bool said = false;
        for (;;) {
            const Clock::time_point asked = Clock::now();
            const Exchange read = askFactory();
            const bool nobody =
                presenceAt({&read, 1}, a_.factoryAddress).kind == Presence::Kind::Nobody;
            silent = nobody ? silent + 1 : 0;
            if (silent == kSilentReads) {
                return true;
            }
            if (!nobody && !said) {
                say(stillThere(done));
                said = true;
            }
            if (!restUntil(asked + askEvery_, console_)) {
                return false;
            }
        }
    }

    std::string stillThere(const CommissionRecord& done) const {
        const std::string there = "address " + factoryText() + " still answers";
        const std::string disconnect = "; disconnect it before the next transmitter";
        if (done.outcome == CommissionRecord::Outcome::Commissioned) {
            return there + " although address " + std::to_string(done.newAddress.value_or(0)) +
                   " confirmed the change: another transmitter is connected there" + disconnect;
        }
        if (done.newAddress) {
            return there + ": the change to " + std::to_string(*done.newAddress) + " did not take" +
                   disconnect;
        }
        return there + ": that transmitter was not commissioned" + disconnect;
    }

    static std::string now() { return isoTimeStamp(std::chrono::system_clock::now()); }

    // The report first, flushed, then standard output: a closed pipe or a
    // crash between the two leaves the outcome in the report, which the next
    // run goes on from. An outcome the report cannot take is still said.
    void record(const CommissionRecord& done) {
        if (done.newAddress) {
            given_.insert(*done.newAddress);
            givenNow_.push_back(*done.newAddress);
        }
        failures_ += done.outcome == CommissionRecord::Outcome::Commissioned ? 0 : 1;
        bar_.clear();
        std::optional<std::string> reportFailure;
        try {
            toReport(done);
        } catch (const Fatal& fatal) {
            reportFailure = fatal.text + ": the last outcome is not in it";
        }
        if (report_.out != &console_.out) {
            errno = 0;
            console_.out << (a_.json ? reportRow(done, true) : recordText(done)) << std::flush;
            if (!console_.out && !reportFailure) {
                throw Fatal{writeFailure("standard output") +
                            (report_.out != nullptr ? "; the report holds every outcome" : "")};
            }
        }
        if (reportFailure) {
            throw Fatal{*reportFailure};
        }
        showProgress();
    }

    void toReport(const CommissionRecord& row) {
        if (report_.out == nullptr) {
            return;
        }
        errno = 0;
        *report_.out << reportRow(row, a_.json) << std::flush;
        if (!*report_.out) {
            throw Fatal{writeFailure(report_.name)};
        }
    }

    void showProgress() {
        std::size_t given = 0;
        for (const std::uint8_t address : a_.addresses) {
            given += given_.contains(address) ? 1 : 0;
        }
        std::string label = std::to_string(given) + " of " + std::to_string(a_.addresses.size()) +
                            " addresses given";
        if (!givenNow_.empty()) {
            label += ", the last " + std::to_string(givenNow_.back());
        }
        if (!inUse_.empty()) {
            label += ", " + std::to_string(inUse_.size()) + " in use";
        }
        bar_.show(given + inUse_.size(), label);
    }

    int finish(bool listUsedUp) {
        bar_.say(std::string(listUsedUp ? "the address list is used up"
                                        : "stopped; the same command goes on from the report") +
                 ": " + std::to_string(givenNow_.size()) + " addresses given in this run" +
                 (givenNow_.empty() ? "" : " (" + addressListText(givenNow_) + ")") + ", " +
                 std::to_string(failures_) + " not commissioned");
        if (!listUsedUp) {
            return kStopped;
        }
        return failures_ > 0 ? kNoAnswer : kDone;
    }

    const Arguments& a_;
    Console& console_;
    CnComm& comm_;
    BusLink& link_;
    Report& report_;
    std::set<std::uint8_t> given_;  // in the report, or in this run
    std::set<std::uint8_t> inUse_;  // answered on the bus: skipped
    std::vector<std::uint8_t> givenNow_;
    int failures_ = 0;
    std::chrono::microseconds wait_;
    // How often the factory address is asked: every period, and never sooner
    // than two waits after the last ask, so that a reply up to a whole wait
    // late (a transmitter's first after power-up) comes before the next
    // request and is taken as the late reply it is, not as a second transmitter.
    Clock::duration askEvery_;
    ProgressBar bar_;
    Warnings warnings_;
};

}  // namespace

// Every check of what was asked (the list, the report, the port, a gateway
// asked to change its line) comes before the first request.
int runCommission(const Arguments& a, Console& console) {
    try {
        Report report;
        std::set<std::uint8_t> given = openReport(a, console, report);
        if (!nextAddress(a.addresses, given, {})) {
            console.err << "orvell-cli: every address of " << addressListText(a.addresses)
                        << " is in " << report.name << " already: nothing to commission\n";
            return kDone;
        }
        const auto trace = traceIf(a.trace, console.err);
        CnComm comm;
        const AppliedLine opened = openPort(comm, a.port, a.portText, a.line);
        if (opened.problem) {
            throw Fatal{*opened.problem};
        }
        if (comm.IsGateway() && a.newLine != a.line) {
            throw Fatal{a.portText + " is a gateway, which holds its own line: the tool cannot " +
                        "follow a transmitter to " + lineText(a.newLine) +
                        " through it. Commission the addresses alone (without --baud and "
                        "--parity), then give each its line settings with set-line and the "
                        "gateway's line with its own setup"};
        }
        if (const auto notCarried = temperatureNotCarried(comm, a.portText)) {
            Warnings(console.err).say(*notCarried);
        }
        BusLink link(comm, a.line, trace.get());
        link.stopWhen(console.stopRequested);
        Commissioning commissioning(a, console, comm, link, report, std::move(given));
        if (opened.warning) {
            commissioning.warn(*opened.warning);
        }
        try {
            return commissioning.run();
        } catch (const Fatal&) {
            commissioning.clearProgress();
            throw;
        }
    } catch (const Fatal& fatal) {
        return failWith(console, a.json, fatal.text, fatal.status);
    }
}

}  // namespace orvell::cli
