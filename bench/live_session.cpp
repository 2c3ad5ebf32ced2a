/*
 * Drives the program's real main window against a simulated bus in the same process, and reads
 * that process's CPU time and resident memory from the kernel. The constructor redirects the
 * configuration folder, starts the bus and hooks message boxes before it builds the window. The
 * driving methods then press the window's own buttons and let the Qt event loop run, so they
 * belong on the UI thread. Opening the port comes first, then the search, then writing or
 * monitoring.
 */
#include "bench/live_session.h"

#include <time.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "pages/page_com.h"
#include "pages/page_config.h"
#include "res/resource.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"
#include "win/message_box.h"

namespace {

// Compared whole with the box's text, so openPort() reports success only while this matches the
// program's wording exactly.
constexpr const char* kOpened = "串口打开成功！";
// Marks a real message box that a timer is about to close.
constexpr const char* kClosing = "orvellBenchClosing";

}  // namespace

// Keeps the order given and any duplicates: {3, 120} yields two transmitters with base pressures
// 13.0 and 130.0.
orvell::sim::SimBusOptions transmittersAt(const std::vector<std::uint8_t>& addresses) {
    orvell::sim::SimBusOptions options;
    for (const std::uint8_t address : addresses) {
        orvell::sim::Transmitter transmitter;
        transmitter.address = address;
        transmitter.basePressure = 10.0F + static_cast<float>(address);
        options.transmitters.push_back(transmitter);
    }
    return options;
}

LiveSession::LiveSession(orvell::sim::SimBusOptions bus, const orvell::Timing& timing) {
    // Must precede the window, and share its folder with the endpoint path below, for the program
    // to find the bus as COM1.
    qputenv("XDG_CONFIG_HOME", folder_.path().toLocal8Bit());
    bus.endpoint.path = (folder_.path() + "/OrvellModbusConfig/ports/COM1").toStdString();
    bus_ = std::make_unique<orvell::sim::SimBus>(std::move(bus));
    bus_->start();
    // The hook captures `this`, hence its removal in the destructor.
    setMessageBoxFunction([this](QWidget*, const QString& text, const QString&) {
        ++boxes_;
        if (text == QString::fromUtf8(kOpened)) {
            opened_ = true;
        }
    });
    window_ = std::make_unique<COrvellModbusConfigDlg>(timing);
    window_->show();
}

LiveSession::~LiveSession() {
    // The window goes first, while the bus and the hook it may still use exist.
    window_.reset();
    setMessageBoxFunction({});
    bus_->stop();
}

bool LiveSession::openPort() {
    auto& portList = dialogControl<ComboBox>(*window_, res::main_window::kPortList);
    emit portList.dropDown();
    dialogControl<QPushButton>(*window_, res::main_window::kOpenButton).click();
    return opened_;
}

void LiveSession::search() {
    window_->pageCom().searchButton().click();
    // Looks at the state between 50 ms slices, so the return can trail the search's end by about
    // that long. There is no time limit.
    while (window_->state().searchState.load() != orvell::kSearchIdle) {
        run(std::chrono::milliseconds(50));
    }
}

void LiveSession::selectPage(const char* itemText) {
    for (QTreeWidgetItemIterator it(&window_->functionTree()); *it != nullptr; ++it) {
        if ((*it)->text(0) == QString::fromUtf8(itemText)) {
            window_->functionTree().setCurrentItem(*it);
            return;
        }
    }
}

void LiveSession::startMonitoring() {
    dialogControl<QPushButton>(window_->pageConfig(), res::page_config::kStartButton).click();
}

bool LiveSession::writeWithRealBoxes(int count) {
    CPageCOM& com = window_->pageCom();
    com.addressList().setCurrentIndex(0);
    emit com.addressList().selChange();
    // Removing the hook brings back the real boxes; it is kept to be restored at the end. Boxes
    // shown meanwhile don't add to boxes_.
    const MessageBoxFn counting = setMessageBoxFunction({});
    int closed = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&closed] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box stays up for 300 ms while this timer ticks every 10 ms, so about 30 ticks meet the
        // same box; the mark lets only the first schedule its closing.
        if (box != nullptr && !box->property(kClosing).toBool()) {
            box->setProperty(kClosing, true);
            QTimer::singleShot(300, box, [box, &closed] {
                box->accept();
                ++closed;
            });
        }
    });
    closer.start(10);
    bool allCame = true;
    for (int k = 0; k < count && allCame; ++k) {
        const int before = closed;
        dialogControl<QPushButton>(com, res::page_com::kWriteButton).click();
        QElapsedTimer waited;
        waited.start();
        // Ends at once if the box was already closed during click(); otherwise gives it 5 s, after
        // which the remaining presses are skipped.
        while (closed == before && waited.elapsed() < 5'000) {
            run(std::chrono::milliseconds(20));
        }
        allCame = closed > before;
    }
    setMessageBoxFunction(counting);
    return allCame;
}

void LiveSession::run(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {

// CPU time the thread whose /proc/self/task entry this is has used, in seconds: the
// scheduler's own sum in ns (`sched`), not the 10 ms clock ticks of `stat`, since the
// idle figures are a few tens of ms. Not a number when the kernel shows no such sum.
double threadCpuSeconds(const std::filesystem::path& task) {
    std::ifstream sched(task / "sched");
    std::string key;
    while (sched >> key) {
        if (key == "se.sum_exec_runtime") {
            std::string colon;
            double ms = 0;
            sched >> colon >> ms;
            return ms / 1000.0;
        }
        // Drops the rest of the line, so that the next key read is the first word of a line.
        sched.ignore(1 << 12, '\n');
    }
    // Carries through the subtraction in programCpuSeconds(), so the total becomes NaN too instead
    // of silently including the bus.
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// The process clock also keeps the time of ended threads, while the bus's share can be subtracted
// only as long as its thread is listed. Two readings are therefore comparable only if the bus runs
// at both.
double programCpuSeconds() {
    timespec process{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
    double seconds =
        static_cast<double>(process.tv_sec) + static_cast<double>(process.tv_nsec) / 1e9;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == orvell::sim::SimBus::kThreadName) {
            seconds -= threadCpuSeconds(task.path());
        }
    }
    return seconds;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}
