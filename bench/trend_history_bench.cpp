// The trend page at a full history (scripts/bench-trend.sh): 24 instruments polled in
// turn by the bus table (one reading every 300 ms, each instrument every 7.2 s) and one
// monitored (every 2 s), fed in at speed for M minutes of readings, every 500th poll
// unanswered. Prints the memory the history takes, and the redraw of the page (the
// history's columns handed to the plot, the plot drawn, and the statistics of each line
// over the span shown) in three views, each following the newest reading: as the page
// does, with the last 10 minutes in view (or all of a shorter history); with the last
// minute in view; and with the whole history in view. For
// each: its wall time, its processor time (which a busy machine swells less), and the
// processor time of the history's columns alone and of the statistics alone. The load
// average before and after says how busy the machine was.
//
//   trend_history_bench --minutes M [--redraws N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>

#include "pages/trend/trend_page.h"
#include "pages/trend/trend_plot.h"
#include "trend/span_statistics.h"
#include "trend/trend_history.h"

#include "bench/process_figures.h"

namespace {

constexpr std::int64_t kStart = 1'800'000'000'000;

void feed(orvell::TrendHistory& history, int minutes) {
    const std::int64_t end = kStart + static_cast<std::int64_t>(minutes) * 60'000;
    int poll = 0;
    std::int64_t nextMonitor = kStart;
    for (std::int64_t t = kStart; t <= end; t += 300, ++poll) {
        const auto address = static_cast<std::uint8_t>(1 + poll % 24);
        const double drift = std::sin(static_cast<double>(t - kStart) / 3.6e6) * 5;
        if (poll % 500 == 499) {
            history.recordGap(address, t);
        } else {
            history.record(address, t, static_cast<float>(100 + 10 * address + drift + (poll % 7) * 0.01));
        }
        if (t >= nextMonitor) {
            history.record(30, t + 1, static_cast<float>(400 + drift));
            nextMonitor += 2000;
        }
    }
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int minutes = 1;
    int redraws = 30;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--minutes") {
            minutes = std::atoi(argv[++i]);
        } else if (arg == "--redraws") {
            redraws = std::atoi(argv[++i]);
        }
    }
    const std::string loadBefore = loadAverage();
    QWidget area;
    area.resize(567, 333);  // the window's page area
    orvell::TrendHistory history;
    CPageTrend* page = new CPageTrend(&area, history);
    area.show();
    QApplication::processEvents();
    const long before = residentKiB();
    const auto fedFrom = std::chrono::steady_clock::now();
    feed(history, minutes);
    const double feedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fedFrom).count();
    const long after = residentKiB();

    TrendPlot& plot = page->plot();
    // The median wall and processor time of a redraw, and the processor time of
    // the history's columns alone and of the statistics alone.
    struct Figures {
        double wallMs;
        double cpuMs;
        double columnsCpuMs;
        double statisticsCpuMs;
    };
    const auto statistics = [&] {
        for (const auto& entry : history.series()) {
            static_cast<void>(
                orvell::spanStatistics(entry.second, plot.view().fromMs(), plot.view().toMs()));
        }
    };
    // Following the newest reading, as wide as the page makes it, or `widthMs` wide.
    const auto redrawMs = [&](std::optional<std::int64_t> widthMs) {
        std::vector<double> wall;
        std::vector<double> cpu;
        std::vector<double> columns;
        std::vector<double> stats;
        for (int k = 0; k < redraws; ++k) {
            plot.view().follow();
            if (widthMs) {
                plot.view().zoom(
                    static_cast<double>(*widthMs) / static_cast<double>(plot.view().widthMs()),
                    plot.view().toMs());
            }
            const auto start = std::chrono::steady_clock::now();
            const double startCpu = threadCpuMs();
            plot.redraw(false);
            plot.replot(QCustomPlot::rpImmediateRefresh);
            statistics();
            cpu.push_back(threadCpuMs() - startCpu);
            wall.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
            const double columnsFrom = threadCpuMs();
            for (const auto& entry : history.series()) {
                entry.second.pixelColumns(plot.view().fromMs(), plot.view().toMs(),
                                          plot.axisRect()->width());
            }
            const double statisticsFrom = threadCpuMs();
            statistics();
            stats.push_back(threadCpuMs() - statisticsFrom);
            columns.push_back(statisticsFrom - columnsFrom);
        }
        return Figures{median(wall), median(cpu), median(columns), median(stats)};
    };
    const Figures following = redrawMs(std::nullopt);
    const std::int64_t followingWidth = plot.view().widthMs();
    const Figures lastMinute = redrawMs(60'000);
    const std::int64_t lastMinuteWidth = plot.view().widthMs();
    const Figures whole = redrawMs(*history.newestMs() - *history.oldestMs());
    const std::int64_t wholeWidth = plot.view().widthMs();
    std::printf("%d min of history: %zu readings, fed in %.0f ms, resident memory %ld KiB "
                "before, %ld KiB after (+%ld KiB); load average %s before, %s after\n"
                "  redraw median, wall / processor (of which columns, statistics) ms:\n"
                "  following, %.1f min in view: %.2f / %.2f (%.2f, %.3f)\n"
                "  following, the last %.1f min in view: %.2f / %.2f (%.2f, %.3f)\n"
                "  whole history, %.1f min in view: %.2f / %.2f (%.2f, %.3f)\n",
                minutes, history.readings(), feedMs, before, after, after - before,
                loadBefore.c_str(), loadAverage().c_str(),
                static_cast<double>(followingWidth) / 60'000.0, following.wallMs, following.cpuMs,
                following.columnsCpuMs, following.statisticsCpuMs,
                static_cast<double>(lastMinuteWidth) / 60'000.0, lastMinute.wallMs,
                lastMinute.cpuMs, lastMinute.columnsCpuMs, lastMinute.statisticsCpuMs,
                static_cast<double>(wholeWidth) / 60'000.0, whole.wallMs, whole.cpuMs,
                whole.columnsCpuMs, whole.statisticsCpuMs);
    return 0;
}
