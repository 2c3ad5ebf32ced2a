// The two poll timers of the main window: timer 1 for the bus acquisition,
// timer 2 for live monitoring. Their decisions are taken by the poll ticks.
#include "app/orvell_modbus_config_dlg.h"

#include <QTimerEvent>

namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

constexpr int kAcquisitionTimer = 1;
constexpr int kMonitorTimer = 2;

}  // namespace

void COrvellModbusConfigDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == acquisitionTimer_.timerId()) {
        OnTimer(kAcquisitionTimer);
    } else if (event->timerId() == monitorTimer_.timerId()) {
        OnTimer(kMonitorTimer);
    } else {
        QDialog::timerEvent(event);
    }
}

// Timer 1 polls the found instruments in turn while the bus acquisition page
// is shown; timer 2 polls the monitored instrument while monitoring is on.
void COrvellModbusConfigDlg::OnTimer(int id) {
    const std::uint8_t index = state_.busPollIndex.load(kRelaxed);
    const orvell::PollInputs inputs{state_.busPage.load(kRelaxed) != 0,
                                    state_.searchRunning.load(kRelaxed) != 0,
                                    state_.monitoring.load(kRelaxed) != 0,
                                    index,
                                    state_.foundSoFar(),
                                    state_.found[index].load(kRelaxed),
                                    state_.monitoredAddress()};
    if (id == kAcquisitionTimer) {
        if (const auto request = orvell::acquisitionTick(inputs)) {
            sendPoll(*request);
        }
    } else if (id == kMonitorTimer) {
        const orvell::MonitorTick tick = orvell::monitorTick(inputs, monitorAlternate_);
        if (tick.request) {
            sendPoll(*tick.request);
        }
        monitorAlternate_ = tick.alternate;
    }
}

void COrvellModbusConfigDlg::sendPoll(const orvell::PollRequest& request) {
    comm_.Write(request.frame.data(), request.frame.size());
    state_.pending.store(request.code, kRelaxed);
    if (request.resetReceive) {
        state_.receive.reset();
    }
}
