#include <fstream>
#include <memory>
#include <thread>

#include "cli/bus_link.h"
#include "cli/commands.h"
#include "cli/csv_writer.h"
#include "cli/exit_status.h"
#include "cli/instrument.h"
#include "cli/open_port.h"
#include "cli/output.h"
#include "cli/time_stamp.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

namespace {

using Clock = std::chrono::steady_clock;

// A stop request is looked at this often while waiting for the next round.
constexpr std::chrono::milliseconds kStopCheck{20};

// Waits until `until`, or until the operator asks to stop; false then.
bool restUntil(Clock::time_point until, Console& console) {
    while (Clock::now() < until) {
        if (console.stopRequested()) {
            return false;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kStopCheck, until - Clock::now()));
    }
    return !console.stopRequested();
}

}  // namespace

// Each round polls every instrument once; the next round starts a period
// after this one started, or at once when the round took longer, so that no
// requests pile up behind a silent instrument.
int runWatch(const Arguments& a, Console& console) {
    std::ofstream file;
    if (a.csvPath && *a.csvPath != "-") {
        file.open(*a.csvPath, std::ios::out | std::ios::trunc);
        if (!file) {
            return failWith(console, a.json, *a.csvPath + ": cannot be written", kBadUsage);
        }
    }
    CnComm comm;
    if (const auto problem = openPort(comm, a.port, a.portText, a.line)) {
        return failWith(console, a.json, *problem, kBadUsage);
    }
    std::unique_ptr<CsvWriter> csv;
    if (a.csvPath) {
        csv = std::make_unique<CsvWriter>(file.is_open() ? file : console.out, a.addresses);
    }
    BusLink link(comm, a.line);
    const std::chrono::microseconds wait = replyWait(a, a.line);
    bool anyReply = false;
    for (long long round = 0; !a.count || round < *a.count; ++round) {
        const Clock::time_point started = Clock::now();
        const std::string timeStamp = isoTimeStamp(std::chrono::system_clock::now());
        std::vector<std::optional<float>> values;
        for (const std::uint8_t address : a.addresses) {
            values.push_back(
                primaryValueIn(passedReply(askPrimaryValue(link, address, wait)), address));
            anyReply = anyReply || values.back().has_value();
        }
        if (csv) {
            csv->write(timeStamp, values);
        }
        if (!csv || file.is_open()) {
            printReading(console.out, timeStamp, a.addresses, values, a.json);
        }
        const bool last = a.count && round + 1 == *a.count;
        if (last || !restUntil(started + a.period, console)) {
            break;
        }
    }
    return anyReply ? kDone : kNoAnswer;
}

}  // namespace orvell::cli
