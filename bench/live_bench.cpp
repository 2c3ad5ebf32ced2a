// Responsiveness and footprint of the real program on a simulated bus, with
// the method of each figure printed beside it.
//   orvell_live_bench [FIDELITY_MINUTES]   (default 10)
// Reply-to-screen latency: the bus logs when the last byte of each value reply
// left (monotonic ms); the program's bus table reports when the value cell
// changed; each reply is paired with the next change. Timing fidelity: the
// gaps between successive requests in the bus's log. CPU: this process's
// user + system time over a stretch of wall time, less the bus's thread, with
// the stall watch stopped; wake-ups over the same stretch: the kernel's count
// of each thread's switches, the bus's and the stall watch's threads left
// out. UI stalls: how late a 10 ms tick on the UI thread
// comes, outside the CPU windows. Start-up: process start to
// the window shown.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QElapsedTimer>

#include "bench/live_session.h"
#include "bench/thread_switches.h"
#include "bench/timed_application.h"
#include "bench/ui_stall_watch.h"
#include "modbus/frames.h"
#include "pages/page_ex_conf.h"
#include "win/list_view.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A value shown later than this after its reply is taken for another reply's.
constexpr std::int64_t kPairingWindowMs = 1000;

std::int64_t nowMs() {
    return std::chrono::duration_cast<milliseconds>(Clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1));
    return values[index];
}

// What the program cost over a stretch of running the event loop, with the stall watch
// stopped: its CPU and the wake-ups of its threads, the simulated bus's and the stall
// watch's own left out.
struct Stretch {
    double seconds = 0;     // wall time
    double cpuSeconds = 0;  // user + system
    std::vector<ThreadSwitches> wakeups;

    double cpuPer60s() const { return cpuSeconds / seconds * 60.0; }
    double wakeupsPerSecond() const {
        long total = 0;
        for (const ThreadSwitches& thread : wakeups) {
            total += thread.switches;
        }
        return static_cast<double>(total) / seconds;
    }
};

Stretch measureStretch(milliseconds duration, UiStallWatch& watch) {
    watch.pause();
    const std::vector<ThreadSwitches> switchesBefore = threadSwitches();
    const double cpuStart = programCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    LiveSession::run(duration);
    Stretch stretch;
    stretch.cpuSeconds = programCpuSeconds() - cpuStart;
    stretch.seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    stretch.wakeups = switchesSince(switchesBefore, threadSwitches());
    watch.resume();
    std::erase_if(stretch.wakeups, [](const ThreadSwitches& thread) {
        return thread.name == orvell::sim::SimBus::kThreadName ||
               thread.name == UiStallWatch::kThreadName;
    });
    return stretch;
}

void reportCpu(const char* what, const Stretch& stretch, double targetPer60s) {
    std::printf(
        "CPU, %s: %.2f %% of one core = %.3f s per 60 s (target at most %.2f s per 60 s), "
        "over %.0f s; wake-ups %.1f per second\n",
        what, stretch.cpuPer60s() / 60.0 * 100.0, stretch.cpuPer60s(), targetPer60s,
        stretch.seconds, stretch.wakeupsPerSecond());
}

// Wake-ups per second in all and per thread; the UI thread is the one whose id is the process's.
void reportWakeups(const Stretch& stretch) {
    std::printf(
        "wake-ups, idle with the port open: %.1f per second in all (the floor: the two timers' "
        "ticks on the UI thread, 1/0.3 + 1/1.0 = 4.33 per second)\n",
        stretch.wakeupsPerSecond());
    for (const ThreadSwitches& thread : stretch.wakeups) {
        std::printf("  thread %d \"%s\"%s: %.1f per second\n", thread.tid, thread.name.c_str(),
                    thread.tid == getpid() ? " (UI)" : "",
                    static_cast<double>(thread.switches) / stretch.seconds);
    }
}

// Gaps between successive frames the bus received that `matches` picks, in ms.
template <typename Match>
std::vector<double> requestGaps(const orvell::sim::SimBus& bus, std::int64_t fromMs,
                                Match matches) {
    std::vector<double> gaps;
    std::int64_t last = -1;
    for (const orvell::sim::FrameRecord& record : bus.frames()) {
        if (record.timeMs < fromMs || record.direction != orvell::sim::Direction::Received ||
            !matches(record.bytes)) {
            continue;
        }
        if (last >= 0) {
            gaps.push_back(static_cast<double>(record.timeMs - last));
        }
        last = record.timeMs;
    }
    return gaps;
}

void reportPeriod(const char* what, const std::vector<double>& gaps, double targetMs) {
    double sum = 0;
    for (const double gap : gaps) {
        sum += gap;
    }
    const double mean = gaps.empty() ? 0 : sum / static_cast<double>(gaps.size());
    std::printf(
        "%s: %zu periods, mean %.1f ms (target %.0f ms, %+.2f %%), median %.0f ms, "
        "p99 %.0f ms\n",
        what, gaps.size(), mean, targetMs, (mean - targetMs) / targetMs * 100.0,
        percentile(gaps, 50), percentile(gaps, 99));
}

// CPU time the hypervisor took from this machine's processors so far (steal), in seconds.
double stolenSeconds() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    std::array<unsigned long long, 8> ticks{};
    stat >> cpu;
    for (unsigned long long& field : ticks) {
        stat >> field;
    }
    return static_cast<double>(ticks[7]) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long involuntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nivcsw;
}

bool isValuePoll(const orvell::sim::Bytes& bytes) {
    return bytes.size() == 8 && bytes[1] == 0x03 && bytes[3] == 0x00 && bytes[5] == 0x02;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::int64_t processStartMs = nowMs();
    const double stolenAtStart = stolenSeconds();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TimedApplication app(argc, argv, 16);
    const int fidelityMinutes = argc > 1 ? std::atoi(argv[1]) : 10;

    const std::vector<std::uint8_t> addresses{3, 17, 42, 120};
    LiveSession session(transmittersAt(addresses), orvell::Timing{});
    UiStallWatch watch(16);
    LiveSession::run(milliseconds(200));
    std::printf("start-up to the window shown: %lld ms (process start to first events served)\n",
                static_cast<long long>(nowMs() - processStartMs - 200));
    std::printf("resident memory after start: %ld KiB\n", residentKiB());

    if (!session.openPort()) {
        std::fprintf(stderr, "the simulated bus could not be opened as COM1\n");
        return 1;
    }
    const Stretch idle = measureStretch(milliseconds(30'000), watch);
    reportCpu("idle with the port open", idle, 0.05);
    reportWakeups(idle);

    const std::int64_t searchFrom = nowMs();
    session.search();
    reportPeriod("search step (probe to probe)",
                 requestGaps(session.bus(), searchFrom, isValuePoll), 310);
    std::printf("UI thread: longest stall %lld ms while probing ports and searching\n",
                static_cast<long long>(watch.longestMs()));
    watch.resetLongest();
    if (!session.writeWithRealBoxes(10)) {
        std::fprintf(stderr, "a write brought no message box\n");
        return 1;
    }
    std::printf("UI thread: longest stall %lld ms while showing 10 real message boxes\n",
                static_cast<long long>(watch.longestMs()));
    watch.resetLongest();

    // Value cells of the bus table: what each showed, and when.
    struct CellChange {
        QString text;
        std::int64_t atMs;
    };
    std::vector<CellChange> cellChanges;
    QAbstractItemModel* table = session.window().pageExConf().busList().model();
    QObject::connect(table, &QAbstractItemModel::dataChanged, [&](const QModelIndex& cell) {
        const QString text = cell.data().toString();
        if (cell.column() % 2 == 0 && !text.isEmpty()) {
            cellChanges.push_back({text, nowMs()});
        }
    });
    session.selectPage("总线采集");
    const std::int64_t acquisitionFrom = nowMs();
    reportCpu("bus acquisition", measureStretch(milliseconds(30'000), watch), 0.3);
    LiveSession::run(
        std::max<milliseconds>(milliseconds(150'000), std::chrono::minutes(fidelityMinutes)));
    reportPeriod("acquisition period", requestGaps(session.bus(), acquisitionFrom, isValuePoll),
                 300);

    // Each value reply is paired with the first change to the text it carries.
    std::vector<double> latencies;
    for (const orvell::sim::FrameRecord& record : session.bus().frames()) {
        if (record.timeMs < acquisitionFrom || record.direction != orvell::sim::Direction::Sent ||
            record.bytes.size() < 7 || record.bytes[1] != 0x03 || record.bytes[2] != 4) {
            continue;
        }
        const std::array<std::uint8_t, 4> data{record.bytes[3], record.bytes[4], record.bytes[5],
                                               record.bytes[6]};
        const QString shown = QString::asprintf("%.3f", double{orvell::registerFloat(data)});
        const auto change =
            std::find_if(cellChanges.begin(), cellChanges.end(), [&](const auto& c) {
                return c.atMs >= record.timeMs && c.atMs - record.timeMs < kPairingWindowMs &&
                       c.text == shown;
            });
        if (change != cellChanges.end()) {
            latencies.push_back(static_cast<double>(change->atMs - record.timeMs));
        }
    }
    std::printf(
        "reply-to-screen latency over %zu replies: median %.0f ms, p99 %.0f ms "
        "(targets: median at most 2 ms, p99 at most 8 ms; ms resolution)\n",
        latencies.size(), percentile(latencies, 50), percentile(latencies, 99));

    session.selectPage("测量参数");
    const std::int64_t fidelityFrom = nowMs();
    session.startMonitoring();
    reportCpu("monitoring one instrument", measureStretch(milliseconds(30'000), watch), 0.1);
    LiveSession::run(std::chrono::minutes(fidelityMinutes));
    reportPeriod(
        "monitor period (half the gap between temperature queries)",
        [&] {
            auto gaps = requestGaps(session.bus(), fidelityFrom,
                                    [](const auto& b) { return !b.empty() && b[0] == 0xAA; });
            for (double& gap : gaps) {
                gap /= 2;
            }
            return gaps;
        }(),
        1000);
    std::printf("UI thread: longest stall %lld ms while polling and monitoring\n",
                static_cast<long long>(watch.longestMs()));
    std::printf(
        "UI stalls over 16 ms in all: %ld, of which %ld overlapped a late wake-up of a "
        "plain thread (the process not run)\n",
        watch.stalls(), watch.stallsWhileNotRun());
    std::printf(
        "the machine: %.1f s of CPU stolen by the hypervisor; this process was "
        "preempted %ld times\n",
        stolenSeconds() - stolenAtStart, involuntarySwitches());
    std::printf(
        "resident memory at the end: %ld KiB (with the simulated bus's log of %zu frames)\n",
        residentKiB(), session.bus().frames().size());
    return 0;
}
