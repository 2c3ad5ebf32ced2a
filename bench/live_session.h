#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <QTemporaryDir>

#include "app/orvell_modbus_config_dlg.h"
#include "sim/sim_bus.h"

// The real program on a simulated bus, driven the way a technician drives it,
// for measurements that run for minutes: a port folder of its own with the
// bus linked as COM1, the main window shown, the port opened, a search run.
// Message boxes are counted, not shown, so nothing waits for a click.
class LiveSession {
  public:
    LiveSession(const std::vector<std::uint8_t>& addresses, const orvell::Timing& timing);
    ~LiveSession();

    COrvellModbusConfigDlg& window() { return *window_; }
    orvell::sim::SimBus& bus() { return *bus_; }
    int boxesShown() const { return boxes_; }

    // Drops down the port list, keeps COM1 and presses "打开"; true when it opened.
    bool openPort();
    // Presses "搜索" and lets the event loop run until the search has ended.
    void search();
    // Selects the tree item with this text.
    void selectPage(const char* itemText);
    // Presses "启动" on the measurement page.
    void startMonitoring();
    // Runs the event loop for `duration`.
    static void run(std::chrono::milliseconds duration);

  private:
    QTemporaryDir folder_;
    std::unique_ptr<orvell::sim::SimBus> bus_;
    std::unique_ptr<COrvellModbusConfigDlg> window_;
    int boxes_ = 0;
    bool opened_ = false;
};

// Resident memory of this process in KiB.
long residentKiB();
