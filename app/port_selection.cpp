#include "app/port_selection.h"

#include <cstdint>

#include <QString>

#include "modbus/frame_gap.h"
#include "modbus/line_codes.h"
#include "serial/cn_comm.h"
#include "serial/port_list.h"
#include "state/operating_state.h"
#include "win/combo_box.h"
#include "win/message_box.h"

namespace {

const char* const kOpenCaption = "RS485智能仪表";
// Opened through a Modbus TCP gateway, which passes no AA frame: the monitor does not ask the
// temperature, and the operator is told so with the opening, once.
const char* const kOpenedWithoutTemperature =
    "串口打开成功！\nModbus TCP网关不能传送补偿温度查询，本次不查询温度。";

bool openPort(CnComm& comm, int number) {
    if (comm.IsOpen()) {
        comm.Close();
    }
    if (number < 1 || number > CnComm::kHighestPort) {
        return false;
    }
    comm.SetPort(number);
    if (!comm.Open()) {
        return false;
    }
    if (!comm.Setup() || !comm.BeginThread()) {
        comm.Close();
        return false;
    }
    return true;
}

// Baud rate and parity from the lists (an empty choice keeps the port's own),
// 8 data bits, one stop bit; every other field of the record as read.
void applyLineChoices(QWidget* owner, CnComm& comm, const ComboBox& baudList,
                      const ComboBox& parityList) {
    LineSettings settings;
    if (!comm.GetState(settings)) {
        return;
    }
    const int baudPosition = baudList.getCurSel();
    if (baudPosition >= 0 && baudPosition < static_cast<int>(orvell::kBaudRates.size())) {
        settings.baudRate = orvell::kBaudRates[baudPosition];
    }
    const int parityPosition = parityList.getCurSel();
    if (parityPosition >= 0 && parityPosition < orvell::kParityCodes) {
        settings.parity = static_cast<std::uint8_t>(parityPosition);
    }
    settings.byteSize = 8;
    settings.stopBits = 0;
    if (!comm.SetState(settings)) {
        messageBox(owner,
                   QString::asprintf("SetState(%d, %d, %d, %d), Fail. Code:%d",
                                     static_cast<int>(settings.baudRate), settings.parity,
                                     settings.byteSize, settings.stopBits, comm.LastError()));
    }
}

}  // namespace

PortSelection::PortSelection(QWidget* owner, ComboBox& portList, ComboBox& baudList,
                             ComboBox& parityList, CnComm& comm, orvell::OperatingState& state)
    : owner_(owner),
      portList_(portList),
      baudList_(baudList),
      parityList_(parityList),
      comm_(comm),
      state_(state) {}

// The list stays enabled when nothing answers, so that an adapter plugged in
// later shows up at the next drop-down.
void PortSelection::onDropDown() {
    portList_.resetContent();
    state_.portCount = 0;
    for (const orvell::ListedPort& port : orvell::listPorts()) {
        state_.portNumbers[state_.portCount] = static_cast<std::uint8_t>(port.number);
        ++state_.portCount;
        portList_.insertString(state_.portCount - 1, QStringLiteral("COM%1").arg(port.number));
    }
    if (state_.portCount > 0) {
        portList_.setCurSel(state_.portCount - 1);
    }
}

// A click always closes the port and opens the chosen one again; the box
// reports the outcome before the baud rate and parity are applied. Without an
// open port there is no settings record to change, so nothing follows a
// failed open.
void PortSelection::onOpenClicked() {
    const int position = portList_.getCurSel();
    const int number =
        position >= 0 && position < state_.portCount ? state_.portNumbers[position] : 0;
    const bool opened = openPort(comm_, number);
    const char* said = !opened                  ? "串口打开失败！"
                       : comm_.CarriesAaQuery() ? "串口打开成功！"
                                                : kOpenedWithoutTemperature;
    messageBox(owner_, said, kOpenCaption);
    if (opened) {
        state_.monitor.portOpened();
        applyLineChoices(owner_, comm_, baudList_, parityList_);
        LineSettings line;
        if (comm_.GetState(line)) {
            state_.receive.setFrameGap(orvell::interFrameGap(line.baudRate));
        }
    }
}

// Polls go nowhere from now on, and the values shown empty as their
// instruments miss them; opening the port again brings them back.
void PortSelection::onLineLost(int notifiedPort) {
    if (notifiedPort == comm_.GetPort() && comm_.IsLineLost()) {
        messageBox(owner_, "串口连接已断开，请检查后重新打开！", kOpenCaption);
    }
}
