/*
 * Runs the program's own window against a simulated bus, so that a test acts through the widgets
 * and checks what reached the line. The constructor starts the bus, puts a recorder in place of
 * the message boxes and then shows the window; the destructor takes these down again. Clicks,
 * choices and key presses go to the real controls, and waitFor keeps the event loop turning until
 * their effect shows. Results are read back from the recorded boxes and from the bus's frame
 * record, where the bus's own replies are found by their shape.
 */
#include "tests/e2e/tool_on_bus.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <span>
#include <string_view>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_com.h"
#include "res/resource.h"
#include "sim/rtu_frame.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"

namespace e2e {

namespace {

using orvell::sim::Direction;

// ORVELL_E2E_WIRE=tcp puts the bus behind a gateway in transparent mode on the loopback
// interface, ORVELL_E2E_WIRE=mbtcp behind a Modbus TCP gateway.
bool wireIs(std::string_view name) {
    // An unset variable gives null, from which no string_view may be built, so the null check
    // comes first.
    const char* wire = std::getenv("ORVELL_E2E_WIRE");
    return wire != nullptr && std::string_view(wire) == name;
}

orvell::sim::SimBusOptions busOptions(const TestPortFolder& folder,
                                      std::vector<Transmitter> transmitters, bool gateway,
                                      bool modbusTcp, const BusSetup& setup) {
    using Kind = orvell::sim::EndpointSpec::Kind;
    orvell::sim::SimBusOptions options;
    // Port 0 lets the system pick a free port, so the address is known only once the bus is
    // listening.
    options.endpoint =
        gateway ? orvell::sim::EndpointSpec{modbusTcp ? Kind::ListenModbusTcp : Kind::Listen,
                                            "127.0.0.1:0"}
                : orvell::sim::EndpointSpec{Kind::Link, (folder.ports() / "COM1").string()};
    options.gatewayBehaviour.responseTimeout = kGatewayResponseTimeout;
    options.transmitters = std::move(transmitters);
    options.busy = setup.gateway.value_or(orvell::sim::BusyPolicy::Close);
    options.bursts = setup.bursts;
    if (setup.tapped) {
        options.tapPath = (folder.root() / "tap").string();
    }
    return options;
}

// Address, function, byte count, four float bytes and two CRC bytes: 1 + 1 + 1 + 4 + 2.
constexpr std::size_t kValueReplySize = 9;

// A read reply with one float: address, 0x03, byte count 4, the float high
// byte first, and a CRC that matches.
bool isValueReply(std::span<const std::uint8_t> bytes, std::uint8_t address) {
    // The size is compared first, so a shorter span is never indexed.
    return bytes.size() == kValueReplySize && bytes[0] == address && bytes[1] == 0x03 &&
           bytes[2] == 4 && orvell::sim::crcMatches(bytes);
}

// Needs a span that isValueReply has accepted. Float bytes 41 20 00 00 give 0x41200000, which is
// 10.0.
float valueIn(std::span<const std::uint8_t> reply) {
    const std::uint32_t bits = (std::uint32_t{reply[3]} << 24) | (std::uint32_t{reply[4]} << 16) |
                               (std::uint32_t{reply[5]} << 8) | std::uint32_t{reply[6]};
    return std::bit_cast<float>(bits);
}

}  // namespace

void PrintTo(const Box& box, std::ostream* os) {
    *os << "{owner " << box.owner << ", \"" << box.text.toStdString() << "\", caption \""
        << box.caption.toStdString() << "\"}";
}

Transmitter transmitterAt(std::uint8_t address, float pressure) {
    Transmitter transmitter;
    transmitter.address = address;
    transmitter.basePressure = pressure;
    return transmitter;
}

// Waits not set here keep the defaults of orvell::Timing.
orvell::Timing testWaits() {
    orvell::Timing timing;
    timing.searchStep = std::chrono::milliseconds(500);
    timing.acquisitionPeriod = std::chrono::milliseconds(600);
    timing.monitorPeriod = std::chrono::milliseconds(500);
    return timing;
}

// The condition is looked at before the deadline, so one that already holds succeeds even with a
// limit of zero, and it gets a last look after the final sleep.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    constexpr std::chrono::milliseconds kLookAgain{10};
    const QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Sleeps only while no event is due, so the program is served at once. The
        // condition is looked at again every 10 ms: what the tests wait for holds for
        // hundreds of milliseconds once it comes, and looking every 2 ms (some conditions
        // read the bus's whole record) took half the processor time of a test under
        // the sanitizers.
        QEventLoop loop;
        // Nothing else quits this loop: without the timer exec() would not return and the deadline
        // would never be checked.
        QTimer::singleShot(kLookAgain, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void serveFor(std::chrono::milliseconds duration) {
    waitFor([] { return false; }, duration);
}

std::vector<std::string> entries(const ComboBox& list) {
    std::vector<std::string> texts;
    for (int position = 0; position < list.count(); ++position) {
        texts.push_back(list.itemText(position).toStdString());
    }
    return texts;
}

// Members are initialised in the order of their declaration, not of this list. bus_ is built from
// folder_, behindGateway_ and modbusTcp_, so those must be declared ahead of it.
ToolOnBus::ToolOnBus(std::vector<Transmitter> transmitters, const orvell::Timing& timing,
                     const BusSetup& setup)
    : behindGateway_(wireIs("tcp") || wireIs("mbtcp") || setup.gateway.has_value() ||
                     setup.modbusTcp),
      modbusTcp_(wireIs("mbtcp") || setup.modbusTcp),
      bus_(busOptions(folder_, std::move(transmitters), behindGateway_, modbusTcp_, setup)) {
    bus_.start();
    if (behindGateway_) {
        folder_.write(1, bus_.device() + "\n");
    }
    // Installed before the window exists, so that a box shown during its construction is recorded
    // too. The recorder returns at once, so no box waits for an operator.
    previousBox_ =
        setMessageBoxFunction([this](QWidget* owner, const QString& text, const QString& caption) {
            boxes_.push_back({owner, text, caption});
        });
    window_ = std::make_unique<COrvellModbusConfigDlg>(timing);
    window_->show();
    (void)QTest::qWaitForWindowExposed(window_.get());
}

// The window goes first, while the recorder and the bus are still there for it. The recorder holds
// a pointer to this object, so the earlier box function must be back before the object is gone.
ToolOnBus::~ToolOnBus() {
    window_.reset();
    setMessageBoxFunction(previousBox_);
    bus_.stop();
}

// The same path that busOptions builds; the bus is given it only when setup.tapped is set.
std::string ToolOnBus::tapPath() const {
    return (folder_.root() / "tap").string();
}

bool ToolOnBus::openPort(const QString& port) {
    auto& portList = dialogControl<ComboBox>(*window_, res::main_window::kPortList);
    emit portList.dropDown();
    const int position = portList.findText(port);
    if (position < 0) {
        return false;
    }
    choose(portList, position);
    // Boxes from before the click must go, because the comparison below accepts exactly one box:
    // an additional one counts as a failure to open.
    forgetBoxes();
    click(*window_, res::main_window::kOpenButton);
    const QString said = modbusTcp_ ? kOpenedWithoutTemperatureText : kOpenedText;
    const bool opened = boxes_ == std::vector<Box>{{window_.get(), said, "RS485智能仪表"}};
    forgetBoxes();
    return opened;
}

// Slots connected directly have run when this returns. Qt ignores the click if the button is
// disabled, so a test then sees no effect rather than an error.
void ToolOnBus::click(const QWidget& page, int id) const {
    dialogControl<QPushButton>(page, id).click();
}

// The index is set first, so that handlers of selChange read the new choice. The signal goes out
// even if the entry was already the current one.
void ToolOnBus::choose(ComboBox& list, int position) const {
    list.setCurrentIndex(position);
    emit list.selChange();
}

// Chinese text comes from the input method, one character committed at a time.
void ToolOnBus::type(QWidget& control, const QString& keys) const {
    for (const QChar key : keys) {
        // ASCII goes in as key presses, everything else as input method commits. A QChar is one
        // UTF-16 unit, so characters that need a surrogate pair would be split.
        if (key.unicode() < 0x80) {
            QTest::keyClick(&control, key.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(key);
            QApplication::sendEvent(&control, &commit);
        }
    }
}

// Goes through key presses because setText() would not emit textEdited as an operator's typing
// does.
void ToolOnBus::retype(QLineEdit& edit, const QString& text) const {
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    type(edit, text);
}

void ToolOnBus::selectPage(const char* treeItem) const {
    QTreeWidget& tree = window_->functionTree();
    const QList<QTreeWidgetItem*> items =
        tree.findItems(QString::fromUtf8(treeItem), Qt::MatchExactly | Qt::MatchRecursive);
    // A missing or ambiguous item ends the whole test program, as no later step could be trusted
    // to act on the right page.
    if (items.size() != 1) {
        qFatal("the function tree has no single item %s", treeItem);
    }
    tree.setCurrentItem(items.front());
}

bool ToolOnBus::findThenAbort(int count) {
    CPageCOM& com = window_->pageCom();
    click(com, res::page_com::kSearchButton);
    if (!waitFor([&] { return com.addressList().count() == count; })) {
        ADD_FAILURE() << "the search found " << com.addressList().count() << " of " << count;
        return false;
    }
    click(com, res::page_com::kAbortButton);
    // Every idle pass of the worker sets the progress bar to 0; a step still
    // under way at the abort has sent its probe by then.
    if (!waitFor([&] { return com.searchProgress().value() == 0; })) {
        ADD_FAILURE() << "the worker stayed busy after the abort";
        return false;
    }
    // Drops the box with the search's count, so the caller sees only boxes of its own steps.
    forgetBoxes();
    // A search leaves no entry chosen; the list shows the target, and a read goes there.
    const std::uint8_t target = window_->state().targetAddress.load();
    if (com.addressList().currentText() != QString::number(target)) {
        ADD_FAILURE() << "the address list shows " << com.addressList().currentText().toStdString()
                      << ", the target is " << int{target};
        return false;
    }
    // This read follows the last probe, so once the bus has it, the search's probes are all on
    // record and the caller can count new requests from there.
    click(com, res::page_com::kReadButton);
    if (!requestsBefore(commParamsRead(target))) {
        ADD_FAILURE() << "the read of the target's parameters never reached the bus";
        return false;
    }
    return true;
}

std::vector<Bytes> ToolOnBus::requests() const {
    std::vector<Bytes> frames;
    for (const auto& record : bus_.frames()) {
        if (record.direction == Direction::Received) {
            frames.push_back(record.bytes);
        }
    }
    return frames;
}

// Stops at the first match: if the same request was sent earlier, it returns at once with what
// preceded that one. An empty list means the request came first; nullopt means it never came in
// time.
std::optional<std::vector<Bytes>> ToolOnBus::requestsBefore(const Bytes& request) const {
    std::vector<Bytes> sent;
    auto found = sent.end();
    if (!waitFor([&] {
            sent = requests();
            // Searched afresh on each look, since replacing the list invalidates the earlier
            // iterator.
            found = std::find(sent.begin(), sent.end(), request);
            return found != sent.end();
        })) {
        return std::nullopt;
    }
    return std::vector<Bytes>(sent.begin(), found);
}

std::vector<float> ToolOnBus::valuesSentBy(std::uint8_t address) const {
    std::vector<float> values;
    for (const SentValue& sent : timedValuesSentBy(address)) {
        values.push_back(sent.value);
    }
    return values;
}

std::vector<SentValue> ToolOnBus::timedValuesSentBy(std::uint8_t address) const {
    std::vector<SentValue> values;
    for (const auto& record : bus_.frames()) {
        if (record.direction != Direction::Sent) {
            continue;
        }
        // Noise the transmitter sent just before the reply goes out with it.
        for (std::size_t at = 0; at + kValueReplySize <= record.bytes.size(); ++at) {
            // The window moves on byte by byte: with two noise bytes ahead of a reply the record
            // has 11 bytes, and offset 2 matches. A record shorter than nine bytes is never
            // entered.
            const auto reply = std::span(record.bytes).subspan(at, kValueReplySize);
            if (isValueReply(reply, address)) {
                values.push_back({record.timeMs, valueIn(reply)});
            }
        }
    }
    return values;
}

// Three decimals, padded with zeros: 12.5 becomes "12.500".
QString shownValue(float value) {
    return QString::asprintf("%.3f", static_cast<double>(value));
}

}  // namespace e2e
