// Saves a picture of the main window on each page: selects every item of the
// function tree in turn and grabs the window to OUTDIR/NN-name.png.
// Usage: orvell_screenshots OUTDIR
#include <array>
#include <cstdio>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>

#include "app/orvell_modbus_config_dlg.h"

namespace {

// A few instruments, so the bus acquisition table shows addresses.
constexpr std::array<std::uint8_t, 5> kFoundAddresses{3, 7, 12, 17, 40};

// File names in tree order.
constexpr std::array<const char*, 6> kShotNames{"1-debug-menu",      "2-comm-settings",
                                                "3-modbus-settings", "4-user-functions",
                                                "5-measurement",     "6-bus-acquisition"};

void settle(const QWidget& window) {
    const QDeadlineTimer deadline(5000);
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    } while (!(window.windowHandle() != nullptr && window.windowHandle()->isExposed()) &&
             !deadline.hasExpired());
    QApplication::processEvents();
}

void fillFoundList(orvell::OperatingState& state) {
    for (std::size_t k = 0; k < kFoundAddresses.size(); ++k) {
        state.found[k].store(kFoundAddresses[k]);
    }
    state.foundCount.store(static_cast<std::uint8_t>(kFoundAddresses.size()));
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }

    COrvellModbusConfigDlg dlg;
    fillFoundList(dlg.state());
    dlg.show();
    settle(dlg);

    std::size_t shot = 0;
    for (QTreeWidgetItemIterator it(&dlg.functionTree());
         *it != nullptr && shot < kShotNames.size(); ++it, ++shot) {
        dlg.functionTree().setCurrentItem(*it);
        settle(dlg);
        const QString file = out.filePath(QString::fromLatin1(kShotNames[shot]) + ".png");
        if (!dlg.grab().save(file)) {
            std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return shot == kShotNames.size() ? 0 : 1;
}
