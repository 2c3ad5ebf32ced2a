#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QString>

#include "app/timing.h"
#include "sim/sim_bus.h"
#include "tests/e2e/request_frames.h"
#include "tests/serial/test_port_folder.h"
#include "win/message_box.h"

class COrvellModbusConfigDlg;
class ComboBox;
class QLineEdit;
class QWidget;

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace e2e {

using orvell::sim::Transmitter;

// A wait that only bounds a test that has already failed.
inline constexpr std::chrono::milliseconds kPatience{60'000};
// A whole search of 247 addresses with a short search step, on a loaded machine.
inline constexpr std::chrono::milliseconds kSearchPatience{300'000};

inline const QString kWorkerCaption = "Rivedezizo";
inline const QString kAppTitle = "OrvellModbusConfig";

// One message box as the program asked for it.
struct Box {
    const QWidget* owner = nullptr;
    QString text;
    QString caption;
    bool operator==(const Box&) const = default;
};
void PrintTo(const Box& box, std::ostream* os);

// A transmitter at `address` with factory settings, its primary value around `pressure`.
Transmitter transmitterAt(std::uint8_t address, float pressure = 100.0F);

// How the simulated bus is served, besides its transmitters.
struct BusSetup {
    // Behind a gateway on the loopback interface, whatever ORVELL_E2E_WIRE
    // says, that does this with a second master while it serves the window.
    std::optional<orvell::sim::BusyPolicy> gateway;
    // The bytes toward the window handed over in bursts this far apart, as a
    // USB adapter's latency timer does; zero: as they come off the line.
    std::chrono::milliseconds bursts{0};
    // A tap on the bus: a further port that hears every byte on it (tapPath()).
    bool tapped = false;
    // Behind a Modbus TCP gateway on the loopback interface instead (COM1 names
    // mbtcp://127.0.0.1:PORT), which answers exception 0x0B for a unit silent for
    // kGatewayResponseTimeout.
    bool modbusTcp = false;
};

// The Modbus TCP gateway's own response time-out: shorter than the window's waits, as a
// technician sets it for a search through the gateway.
inline constexpr std::chrono::milliseconds kGatewayResponseTimeout{150};

// What the box says when a port opens: through a Modbus TCP gateway, also that the
// temperature is not asked.
inline const QString kOpenedText = "串口打开成功！";
inline const QString kOpenedWithoutTemperatureText =
    "串口打开成功！\nModbus TCP网关不能传送补偿温度查询，本次不查询温度。";

// The shipped timing, fitted to tests on a loaded machine: a search step and
// an acquisition period that leave an answer ample time to arrive before the
// step or tick that looks for it, and a quicker monitor timer.
orvell::Timing testWaits();

// Serves the event loop until `condition` holds; false once `limit` has passed.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kPatience);
// Serves the event loop for `duration`, to show that something does not happen.
void serveFor(std::chrono::milliseconds duration);

// The entries of a combo box, in list order.
std::vector<std::string> entries(const ComboBox& list);

// A primary value a transmitter sent, and when (the steady clock's milliseconds).
struct SentValue {
    std::int64_t steadyMs = 0;
    float value = 0;
};

// The program's main window, shown on the offscreen platform, and a simulated
// bus linked as COM1 in a port folder of the test's own (XDG_CONFIG_HOME points
// there). Every message box is recorded instead of shown. With the environment
// variable ORVELL_E2E_WIRE=tcp (or a gateway in `setup`) the bus is served
// over TCP on the loopback interface instead, and COM1 is an entry naming it
// as a gateway; pulling the adapter then restarts the gateway at the same
// address. ORVELL_E2E_WIRE=mbtcp (or `setup.modbusTcp`) makes it a Modbus TCP
// gateway.
class ToolOnBus {
  public:
    explicit ToolOnBus(std::vector<Transmitter> transmitters,
                       const orvell::Timing& timing = testWaits(), const BusSetup& setup = {});
    ~ToolOnBus();
    ToolOnBus(const ToolOnBus&) = delete;
    ToolOnBus& operator=(const ToolOnBus&) = delete;

    COrvellModbusConfigDlg& window() const { return *window_; }
    // Destroys the window, as the program does once its dialog has ended.
    void destroyWindow() { window_.reset(); }
    orvell::sim::SimBus& bus() { return bus_; }
    // The port folder the bus is linked in as COM1, where a test may link another device.
    const TestPortFolder& folder() const { return folder_; }
    // Where the tap is linked, when the bus has one.
    std::string tapPath() const;

    // Drops the port list down (the port probe), chooses `port` there, then clicks the open
    // button: at the window's preset 9600 baud, no parity. True when the box says the port
    // opened (through a Modbus TCP gateway: without the temperature); that box is then
    // forgotten.
    bool openPort(const QString& port = "COM1");

    const std::vector<Box>& boxes() const { return boxes_; }
    void forgetBoxes() { boxes_.clear(); }

    // What an operator does.
    void click(const QWidget& page, int id) const;
    // Picks the entry at `position` from the drop-down list.
    void choose(ComboBox& list, int position) const;
    // Types `keys` one keystroke at a time.
    void type(QWidget& control, const QString& keys) const;
    // Selects all of the edit's text, deletes it and types `text`.
    void retype(QLineEdit& edit, const QString& text) const;
    // Selects the item of the function tree with this text.
    void selectPage(const char* treeItem) const;

    // Starts a search and aborts it once `count` instruments (at addresses
    // above 2) are found, then waits until the worker is idle again and until
    // a read of the target's parameters (the address list shows the target)
    // has reached the bus, behind every probe. The abort's box is forgotten.
    // False when that does not happen.
    bool findThenAbort(int count);

    // The frames the bus received, oldest first.
    std::vector<Bytes> requests() const;
    // Waits until `request` has reached the bus and returns the frames it
    // received before it; nothing when it did not come.
    std::optional<std::vector<Bytes>> requestsBefore(const Bytes& request) const;
    // The primary values the transmitter at `address` has sent in valid replies
    // (noise in front of a reply allowed), oldest first.
    std::vector<float> valuesSentBy(std::uint8_t address) const;
    std::vector<SentValue> timedValuesSentBy(std::uint8_t address) const;

  private:
    TestPortFolder folder_;
    const bool behindGateway_;
    const bool modbusTcp_;
    orvell::sim::SimBus bus_;
    MessageBoxFn previousBox_;
    std::vector<Box> boxes_;
    std::unique_ptr<COrvellModbusConfigDlg> window_;
};

// A primary value as the program shows it: three decimals.
QString shownValue(float value);

}  // namespace e2e
