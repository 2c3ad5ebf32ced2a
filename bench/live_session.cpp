#include "bench/live_session.h"

#include <fstream>
#include <string>

#include <QApplication>
#include <QEventLoop>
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

constexpr const char* kOpened = "串口打开成功！";

}  // namespace

LiveSession::LiveSession(const std::vector<std::uint8_t>& addresses, const orvell::Timing& timing) {
    qputenv("XDG_CONFIG_HOME", folder_.path().toLocal8Bit());
    orvell::sim::SimBusOptions options;
    options.endpoint.path = (folder_.path() + "/OrvellModbusConfig/ports/COM1").toStdString();
    for (const std::uint8_t address : addresses) {
        orvell::sim::Transmitter transmitter;
        transmitter.address = address;
        transmitter.basePressure = 10.0F + static_cast<float>(address);
        options.transmitters.push_back(transmitter);
    }
    bus_ = std::make_unique<orvell::sim::SimBus>(options);
    bus_->start();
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

void LiveSession::run(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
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
