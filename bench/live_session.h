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
    // `bus` gives the transmitters and the log; its endpoint is set here.
    LiveSession(orvell::sim::SimBusOptions bus, const orvell::Timing& timing);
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
    // Makes the first found instrument the target and presses "写入" `count`
    // times, with the program's real message boxes, each closed 300 ms after
    // it opened as an operator's click would. False when a box did not come.
    bool writeWithRealBoxes(int count);
    // Runs the event loop for `duration`.
    static void run(std::chrono::milliseconds duration);

  private:
    QTemporaryDir folder_;
    std::unique_ptr<orvell::sim::SimBus> bus_;
    std::unique_ptr<COrvellModbusConfigDlg> window_;
    int boxes_ = 0;
    bool opened_ = false;
};

// A bus of transmitters at these addresses, each with a base pressure of 10 + its address.
orvell::sim::SimBusOptions transmittersAt(const std::vector<std::uint8_t>& addresses);

// Resident memory of this process in KiB.
long residentKiB();

// CPU time (user + system) of this process's threads, in seconds, leaving out the simulated
// bus's thread: what the program itself used, to the ns.
double programCpuSeconds();
