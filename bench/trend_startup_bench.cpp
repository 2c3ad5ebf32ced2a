// The main window's start-up and footprint, and what the trend page adds when it is
// first shown (scripts/bench-trend.sh). Built the same in a copy of the tree before
// the trend page, where it measures the window alone:
//
//   trend_startup_bench
//
// Prints the time from the process's launch (ORVELL_LAUNCH_NS, the launcher's clock in
// ns) to the window shown and served, resident memory then, and, where the window has
// the page, the time to show it the first time, memory after, and whether the plotting
// library was loaded before.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTreeWidget>
#include <QWindow>

#include "app/orvell_modbus_config_dlg.h"

#include "bench/process_figures.h"

namespace {

bool mapped(const char* library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(library) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void settle() {
    for (int k = 0; k < 5; ++k) {
        QApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::int64_t launched = launchedNs();
    QApplication app(argc, argv);
    COrvellModbusConfigDlg dlg;
    dlg.show();
    settle();
    std::printf("start-up %.1f ms, %ld KiB resident", static_cast<double>(realtimeNs() - launched) / 1e6,
                residentKiB());
#ifdef ORVELL_TREND_PAGE
    const bool loadedBefore = mapped("libQCustomPlot");
    const std::int64_t before = realtimeNs();
    const QList<QTreeWidgetItem*> items = dlg.functionTree().findItems(
        QString::fromUtf8("趋势记录"), Qt::MatchExactly | Qt::MatchRecursive);
    dlg.functionTree().setCurrentItem(items.front());
    settle();
    std::printf("; trend page shown the first time in %.1f ms, %ld KiB resident after; plotting "
                "library loaded before: %s",
                static_cast<double>(realtimeNs() - before) / 1e6, residentKiB(),
                loadedBefore ? "yes" : "no");
#endif
    std::printf("\n");
    return 0;
}
