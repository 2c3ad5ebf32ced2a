// The trend page at a full history (scripts/bench-trend.sh): 24 instruments polled in
// turn by the bus table (one reading every 300 ms, each instrument every 7.2 s) and one
// monitored (every 2 s), fed in at speed for 1 minute or 24 hours of readings, every
// 500th poll unanswered. Prints the memory the history takes, and the redraw of the page
// (the history's columns handed to the plot and the plot drawn) following the newest
// reading at the page's 10-minute span and with the whole history in view.
//
//   trend_history_bench --minutes M [--redraws N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>

#include "pages/trend/trend_page.h"
#include "pages/trend/trend_plot.h"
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
    const auto redrawMs = [&](bool whole) {
        std::vector<double> times;
        for (int k = 0; k < redraws; ++k) {
            if (whole) {
                plot.view().zoom(1e9, *history.newestMs());
            } else {
                plot.view().follow();
            }
            const auto start = std::chrono::steady_clock::now();
            plot.redraw(false);
            plot.replot(QCustomPlot::rpImmediateRefresh);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        return median(times);
    };
    const double following = redrawMs(false);
    const double whole = redrawMs(true);
    std::printf("%d min of history: %zu readings, fed in %.0f ms, resident memory %ld KiB "
                "before, %ld KiB after (+%ld KiB); redraw median %.2f ms following (10 min in "
                "view), %.2f ms with the whole history in view\n",
                minutes, history.readings(), feedMs, before, after, after - before, following,
                whole);
    return 0;
}
