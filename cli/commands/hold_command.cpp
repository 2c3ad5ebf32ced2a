/*
 * Polls one instrument at a steady period for a set time and judges how far its value drops.
 * runHold feeds each answer to a HoldTest, whose figures drive the progress line during the run
 * and the verdict, printed result and exit status at the end. Two clocks are in use: the steady
 * clock paces the polls, while HoldTest is given wall-clock milliseconds from nowMs for its start,
 * its samples and the time left. The report file is opened before the bus, so a path that cannot
 * be written ends the command before any poll.
 */
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "cli/commands/commands.h"
#include "cli/exchange/instrument.h"
#include "cli/exchange/rest_until.h"
#include "cli/exit_status.h"
#include "cli/output/csv_writer.h"
#include "cli/output/json_writer.h"
#include "cli/output/output.h"
#include "cli/output/progress_bar.h"
#include "cli/output/time_stamp.h"
#include "cli/output/write_failure.h"
#include "cli/steps/command_bus.h"
#include "modbus/value_text.h"
#include "trend/hold_test.h"

namespace orvell::cli {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const char* verdictName(HoldVerdict verdict) {
    switch (verdict) {
        case HoldVerdict::Passed:
            return "passed";
        case HoldVerdict::Failed:
            return "failed";
        case HoldVerdict::NotJudged:
            return "not judged";
    }
    return "not judged";
}

// Minutes with two decimals: 90 000 ms gives "1.50".
std::string minutesText(std::int64_t ms) {
    std::ostringstream text;
    text.precision(2);
    text << std::fixed << static_cast<double>(ms) / 60'000.0;
    return text.str();
}

std::string optionalValue(const std::optional<float>& value) {
    return value ? threeDecimals(*value) : "-";
}

// "2:35 left, start 103.276, drop 0.123, -0.120 a minute"
std::string progressLabel(const HoldTest& test, const HoldFigures& f, std::int64_t now) {
    // Rounded up to whole seconds, so the countdown shows 0:00 only once nothing is left: 154 001
    // ms gives 155 s, shown as 2:35, and 1 ms still gives 0:01.
    const std::int64_t left = (test.timeLeftMs(now) + 999) / 1000;
    std::string seconds = std::to_string(left % 60);
    // The padding needs left to be zero or more: the remainder then has one or two digits, and one
    // zero or none goes before it.
    return std::to_string(left / 60) + ":" + std::string(2 - seconds.size(), '0') + seconds +
           " left, start " + optionalValue(f.startValue) + ", drop " +
           threeDecimals(static_cast<float>(f.drop)) + ", " +
           threeDecimals(static_cast<float>(f.ratePerMinute)) + " a minute";
}

void printResult(std::ostream& out, std::uint8_t address, const HoldTest& test,
                 const HoldFigures& f, HoldVerdict verdict, bool stoppedEarly, bool json) {
    if (json) {
        JsonWriter w;
        w.beginObject().key("address").number(static_cast<long long>(address));
        w.key("verdict").string(verdictName(verdict)).key("stopped_early").boolean(stoppedEarly);
        w.key("duration_ms").number(static_cast<long long>(test.settings().durationMs));
        w.key("elapsed_ms").number(static_cast<long long>(f.elapsedMs));
        w.key("start");
        // The key is written even when no reading came, with null as its value, so the object has
        // the same keys in each run.
        f.startValue ? w.number(*f.startValue) : w.null();
        w.key("end");
        f.lastValue ? w.number(*f.lastValue) : w.null();
        w.key("drop").number(static_cast<float>(f.drop));
        w.key("allowed_drop").number(static_cast<float>(f.allowedDrop));
        w.key("rate_per_minute").number(static_cast<float>(f.ratePerMinute));
        w.key("polls").number(static_cast<long long>(f.polls));
        w.key("unanswered").number(static_cast<long long>(f.unanswered));
        w.endObject();
        out << w.text() << "\n";
        return;
    }
    // The address is widened to int because a stream would print a std::uint8_t as a character.
    out << "address " << int{address} << ": " << verdictName(verdict) << ": dropped "
        << threeDecimals(static_cast<float>(f.drop)) << " of "
        << threeDecimals(static_cast<float>(f.allowedDrop)) << " allowed in "
        << minutesText(f.elapsedMs) << " min (start " << optionalValue(f.startValue) << ", end "
        << optionalValue(f.lastValue) << ", " << threeDecimals(static_cast<float>(f.ratePerMinute))
        << " a minute); " << f.polls << " polls, " << f.unanswered << " unanswered";
    if (stoppedEarly) {
        out << "; stopped early, after " << minutesText(f.elapsedMs) << " of "
            << minutesText(test.settings().durationMs) << " min";
    }
    out << "\n";
}

// A failed hold shares its status with a missing answer, and an unjudged one with bad usage, so a
// script that must tell them apart has to read the printed verdict.
int exitStatus(HoldVerdict verdict) {
    switch (verdict) {
        case HoldVerdict::Passed:
            return kDone;
        case HoldVerdict::Failed:
            return kNoAnswer;
        case HoldVerdict::NotJudged:
            return kBadUsage;
    }
    return kBadUsage;
}

}  // namespace

// Polls the instrument every period, a poll a period from the start of the
// last, until the time is up or the operator stops it; each reading goes into
// the report as it comes, so that it is complete whenever the program stops.
int runHold(const Arguments& a, Console& console) {
    std::ofstream file;
    // A path of "-" means standard output and opens no file. An existing file is emptied here,
    // even if the bus then fails to open.
    if (a.reportPath && *a.reportPath != "-") {
        file.open(*a.reportPath, std::ios::out | std::ios::trunc);
        if (!file) {
            return failWith(console, a.json, writeFailure(*a.reportPath), kBadUsage);
        }
    }
    // A stop lets the poll under way end: its reading goes into the report.
    const auto bus = CommandBus::open(a, console, CommandBus::Stop::AwaitsExchange);
    if (!bus) {
        return kBadUsage;
    }
    std::ostream& reportOut = file.is_open() ? static_cast<std::ostream&>(file) : console.out;
    const std::string reportName = file.is_open() ? *a.reportPath : "standard output";
    std::unique_ptr<CsvWriter> report;
    if (a.reportPath) {
        report = std::make_unique<CsvWriter>(reportOut, a.addresses);
        // Checked before the first poll, so that an output that has already failed does not cost a
        // whole run.
        if (!reportOut) {
            return failWith(console, a.json, writeFailure(reportName), kBadUsage);
        }
    }
    const std::uint8_t address = a.addresses.front();
    // Rounded rather than cut, so a product just under a whole millisecond loses nothing: 2.5
    // minutes become 150 000 ms.
    const HoldSettings settings{static_cast<std::int64_t>(std::llround(a.minutes * 60'000.0)),
                                a.maxDrop, a.maxDropPercent};
    const std::chrono::microseconds wait = replyWait(a);
    const auto seconds = static_cast<std::size_t>(settings.durationMs / 1000);
    // The bar counts whole seconds, and its total is kept at 1 or more: a hold of 600 ms would
    // otherwise give 0. With the trace on, the bar stays off.
    ProgressBar bar(console.err, console.progressBar && !a.trace, std::max<std::size_t>(seconds, 1));
    HoldTest test(settings, nowMs());
    bool stoppedEarly = false;
    for (;;) {
        const Clock::time_point started = Clock::now();
        // Taken before the request, so the sample carries the time it was asked for, not the time
        // its reply came. The same instant decides whether the time is up, so no poll starts after
        // the end.
        const std::int64_t at = nowMs();
        if (test.over(at)) {
            break;
        }
        const Answer<float> answer = readPrimaryValue(bus->link(), address, wait);
        // A poll without a value is added too, as an empty sample.
        test.add({at, answer.value});
        // A plain time-out passes without a warning; other causes of a missing value are said at
        // once.
        if (!answer.value && answer.verdict.cause != ReplyVerdict::Cause::TimedOut) {
            bus->warnings().say("address " + std::to_string(address) + ": " +
                                causeText(answer.verdict, wait));
        }
        if (report) {
            // A row is written for an unanswered poll as well, with no value in it.
            report->write(isoTimeStamp(std::chrono::system_clock::now()), {answer.value});
            if (!reportOut) {
                return failWith(console, a.json, writeFailure(reportName), kBadUsage);
            }
        }
        const std::int64_t now = nowMs();
        bar.show(static_cast<std::size_t>((now - test.startMs()) / 1000),
                 progressLabel(test, test.figures(now), now));
        // Counted from the start of this poll, so the reply time does not stretch the period: with
        // a period of 1 s and a reply after 0.3 s, the rest is 0.7 s. The end of the hold caps it:
        // with 5 s to the next poll but 2 s left, it wakes after 2 s and the loop ends at the top.
        const auto next = std::min(started + a.period,
                                   Clock::now() + std::chrono::milliseconds(test.timeLeftMs(now)));
        if (!restUntil(next, console)) {
            // A stop that comes when the time is already up does not count as early, so the hold
            // is judged as a full one.
            stoppedEarly = !test.over(nowMs());
            break;
        }
    }
    bar.clear();
    const HoldFigures figures = test.figures(nowMs());
    const HoldVerdict verdict = holdVerdict(figures, stoppedEarly);
    // When the CSV report takes standard output, the result goes to standard error to keep the
    // rows free of other text.
    printResult(a.reportPath && !file.is_open() ? console.err : console.out, address, test,
                figures, verdict, stoppedEarly, a.json);
    return exitStatus(verdict);
}

}  // namespace orvell::cli
