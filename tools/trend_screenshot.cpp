// Saves a picture of the main window on the trend page after a pressure-hold
// test, run on the simulated bus: transmitters 3, 17, 42 and 120 in the bus
// table, 17's line leaking 6 a minute, held for 20 s.
// Usage: orvell_trend_screenshot OUTFILE.png
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTest>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/trend/hold_panel.h"
#include "pages/trend/trend_page.h"
#include "tests/e2e/tool_on_bus.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTFILE.png\n", argv[0]);
        return 2;
    }
    orvell::sim::Transmitter leaking = e2e::transmitterAt(17, 117.0F);
    leaking.leakPerMinute = 6.0F;
    e2e::ToolOnBus tool({e2e::transmitterAt(3, 103.0F), leaking, e2e::transmitterAt(42, 142.0F),
                         e2e::transmitterAt(120, 220.0F)},
                        orvell::Timing{});
    if (!tool.openPort() || !tool.findThenAbort(4)) {
        std::fprintf(stderr, "the simulated bus was not found\n");
        return 1;
    }
    tool.selectPage("总线采集");
    e2e::serveFor(std::chrono::seconds(20));
    tool.selectPage("趋势记录");
    auto& page = *static_cast<CPageTrend*>(tool.window().pageTrend());
    page.findChild<QTabWidget*>()->setCurrentIndex(1);
    page.holdPanel().instruments().setCurrentIndex(1);
    page.holdPanel().start(17, {20'000, 0.5, false});
    e2e::waitFor([&] { return !page.holdPanel().running(); });
    e2e::serveFor(std::chrono::milliseconds(500));
    const QString file = QString::fromLocal8Bit(argv[1]);
    if (!tool.window().grab().save(file)) {
        std::fprintf(stderr, "cannot save %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", argv[1]);
    return 0;
}
