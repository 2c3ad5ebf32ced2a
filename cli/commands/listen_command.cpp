#include <cerrno>
#include <fstream>
#include <vector>

#include "cli/exchange/arrivals.h"
#include "cli/output/bus_event_text.h"
#include "cli/commands/commands.h"
#include "cli/exit_status.h"
#include "cli/exchange/open_port.h"
#include "cli/output/output.h"
#include "cli/output/time_stamp.h"
#include "cli/output/warnings.h"
#include "cli/output/write_failure.h"
#include "modbus/bus_decoder.h"
#include "modbus/frame_gap.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

namespace {

using Clock = BusClock;

// A request with no reply after this long has timed out, unless --timeout-ms
// says otherwise. A new request ends the wait sooner, so a wait longer than
// any master's costs nothing but the time-out of a bus that falls silent.
constexpr std::chrono::milliseconds kListenReplyLimit{1000};
// A lost line is opened again this often.
constexpr std::chrono::seconds kReopenEvery{1};
constexpr std::size_t kChunk = 4096;

// Where the events go: as text or JSON on standard output, as CSV to a file
// or in their place on standard output; and into the summary.
class EventSink {
  public:
    EventSink(const Arguments& a, std::ostream& out, std::ostream* csv)
        : a_(a),
          out_(out),
          csv_(csv),
          started_(Clock::now()),
          startedWall_(std::chrono::system_clock::now()) {}

    void take(const std::vector<BusEvent>& events) {
        for (const BusEvent& event : events) {
            summary_.add(event);
            if (event.kind == BusEventKind::Garbled) {
                ++noFrames_.runs;
                noFrames_.bytes += event.bytes.size();
            }
            const std::string timeStamp = isoTimeStamp(
                startedWall_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                   event.time - started_));
            if (csv_ != nullptr) {
                *csv_ << eventCsvRow(event, timeStamp, a_.format);
            }
            if (!csvOnStandardOutput()) {
                out_ << (a_.json ? eventJson(event, timeStamp, a_.format)
                                 : eventText(event, timeStamp, a_.format));
            }
        }
        if (!events.empty()) {
            out_.flush();
            if (csv_ != nullptr) {
                csv_->flush();
            }
        }
    }

    bool csvOnStandardOutput() const { return csv_ == &out_; }
    const BusSummary& summary() const { return summary_; }
    const NoFrames& noFrames() const { return noFrames_; }
    std::chrono::milliseconds listened() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
    }

  private:
    const Arguments& a_;
    std::ostream& out_;
    std::ostream* csv_;
    Clock::time_point started_;
    std::chrono::system_clock::time_point startedWall_;
    BusSummary summary_;
    NoFrames noFrames_;
};

// Bytes lost because the receive buffer overran (this output fell more than
// its 64 KiB behind the line): said on standard error as soon as they are
// found, then at most once a second while more are lost, with the total.
class OverrunNotice {
  public:
    OverrunNotice(std::ostream& err, const std::string& port) : err_(err), port_(port) {}

    void add(std::size_t bytes, Clock::time_point at) {
        total_ += bytes;
        unsaid_ += bytes;
        if (said_ && at - saidAt_ < kSayOverrunEvery) {
            return;
        }
        said_ = true;
        saidAt_ = at;
        err_ << "orvell-cli: " << port_ << ": " << unsaid_ << " bytes lost (" << total_
             << " in all): this output fell more than " << CnComm::kReceiveLimit / 1024
             << " KiB behind the line\n"
             << std::flush;
        unsaid_ = 0;
    }

    std::size_t total() const { return total_; }

  private:
    static constexpr std::chrono::seconds kSayOverrunEvery{1};
    std::ostream& err_;
    const std::string& port_;
    std::size_t total_ = 0;
    std::size_t unsaid_ = 0;
    bool said_ = false;
    Clock::time_point saidAt_{};
};

}  // namespace

// Opens the line and never writes to it: every byte read goes to the decoder
// of the bus, with the time the port's watcher took it off the line, so that
// output that blocks for a while changes no reply time; what the decoder makes of it
// goes out as it comes. A lost line is said once and opened again every
// second until it is back. Ctrl-C or SIGTERM ends the listening with the
// summary per device.
int runListen(const Arguments& a, Console& console) {
    std::ofstream file;
    if (a.csvPath && *a.csvPath != "-") {
        file.open(*a.csvPath, std::ios::out | std::ios::trunc);
        if (!file) {
            return failWith(console, a.json, writeFailure(*a.csvPath), kBadUsage);
        }
    }
    // Declared before the port, so that the port's watcher, which is joined
    // when the port closes, never tells them of an arrival once they are gone.
    Arrivals arrivals;
    CnComm comm;
    comm.SetNotifyWindow(&arrivals);
    const PortName reopenAs = pinnedPort(a.port);
    Warnings warnings(console.err);
    if (const auto problem = openForCommand(comm, a, warnings)) {
        return failWith(console, a.json, *problem, kBadUsage);
    }
    // Such a gateway sends on its line only what its client asks, and passes back only
    // the replies to it: the rest of the bus never reaches the connection.
    if (comm.IsModbusTcp()) {
        return failWith(console, a.json,
                        a.portText +
                            " is a Modbus TCP gateway, which passes back only the replies to "
                            "this tool's own requests: listen cannot hear the bus through it "
                            "(listen on a serial port on the line, or through a gateway in "
                            "transparent mode, tcp://)",
                        kBadUsage);
    }
    std::ostream* csv = file.is_open() ? &file : a.csvPath ? &console.out : nullptr;
    const std::string csvName = file.is_open() ? *a.csvPath : "standard output";
    errno = 0;
    if (csv != nullptr && !(*csv << eventCsvHeader() << std::flush)) {
        return failWith(console, a.json, writeFailure(csvName), kBadUsage);
    }
    console.err << "orvell-cli: listening on " << a.portText << " at "
                << (comm.IsGateway() ? "the gateway's line" : lineText(a.line))
                << ", sending nothing (Ctrl-C ends)\n"
                << std::flush;

    BusDecoder decoder({.replyLimit = a.timeout ? std::chrono::microseconds{*a.timeout}
                                                : std::chrono::microseconds{kListenReplyLimit},
                        .quiet = interFrameGap(a.line.baudRate)});
    EventSink sink(a, console.out, csv);
    std::vector<std::uint8_t> chunk(kChunk);
    Clock::time_point lastArrival = Clock::now();
    bool lost = false;
    Clock::time_point lastTry{};  // while lost: the last opening of the port
    OverrunNotice overrun(console.err, a.portText);
    for (;;) {
        // Taken before the bytes are read: whatever arrives meanwhile is fed
        // before the decoder is told that nothing came until now.
        const Clock::time_point now = Clock::now();
        for (CnComm::Arrival arrival;
             (arrival = comm.ReadArrival(chunk.data(), chunk.size())).count > 0;) {
            if (arrival.droppedBefore > 0) {
                sink.take(decoder.lose());
                overrun.add(arrival.droppedBefore, arrival.at);
            }
            lastArrival = arrival.at;
            sink.take(decoder.feed(std::span(chunk.data(), arrival.count), arrival.at));
        }
        sink.take(decoder.expire(now));
        errno = 0;
        if (csv != nullptr && !*csv) {
            return failWith(console, a.json, writeFailure(csvName), kBadUsage);
        }
        if (!console.out) {
            return failWith(console, false, writeFailure("standard output"), kBadUsage);
        }
        // Asked only once what had arrived is read: a stop loses no byte held.
        if (console.stopRequested()) {
            break;
        }
        if (!lost && comm.IsLineLost()) {
            lost = true;
            lastTry = now;
            console.err << "orvell-cli: " << a.portText
                        << ": the line is lost (adapter pulled out, or the gateway closed the "
                           "connection); opening it again every second\n"
                        << std::flush;
        } else if (lost && now - lastTry >= kReopenEvery) {
            lastTry = now;
            if (!openPort(comm, reopenAs, a.portText, a.line).problem) {
                lost = false;
                console.err << "orvell-cli: " << a.portText << ": the line is back\n" << std::flush;
            }
        }
        Clock::time_point wake = now + kStopCheck;
        if (const auto due = decoder.nextDeadline()) {
            wake = std::min(wake, *due);
        }
        arrivals.waitUntil(wake);
    }
    // No byte follows those read: what has waited its quiet silence is
    // settled. A request still within its wait is neither answered nor timed out.
    sink.take(decoder.expire(std::max(Clock::now(), lastArrival + interFrameGap(a.line.baudRate))));
    NoFrames noFrames = sink.noFrames();
    noFrames.lostBytes = overrun.total();
    const std::string summary = a.json && !sink.csvOnStandardOutput()
                                    ? summaryJson(sink.summary(), noFrames, sink.listened())
                                    : summaryText(sink.summary(), noFrames, sink.listened());
    (sink.csvOnStandardOutput() ? console.err : console.out) << summary << std::flush;
    comm.SetNotifyWindow(nullptr);
    comm.Close();
    return kDone;
}

}  // namespace orvell::cli
