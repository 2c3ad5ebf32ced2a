// The two poll timers of the main window: timer 1 for the bus acquisition,
// timer 2 for live monitoring. Their decisions are taken by the poll ticks.
#include "app/orvell_modbus_config_dlg.h"

#include <array>
#include <span>

#include <QLineEdit>
#include <QTimerEvent>

#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "win/list_view.h"

using orvell::kRelaxed;

namespace {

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
// Each empties the value of an instrument that has stopped answering.
void COrvellModbusConfigDlg::OnTimer(int id) {
    const std::uint8_t count = state_.foundSoFar();
    std::array<std::uint8_t, 256> found{};
    for (std::uint8_t k = 0; k < count; ++k) {
        found[k] = state_.found[k].load(kRelaxed);
    }
    const orvell::PollInputs inputs{.busPage = state_.busPage.load(kRelaxed) != 0,
                                    .searchRunning = state_.searchRunning.load(kRelaxed) != 0,
                                    .monitoring = state_.monitoring.load(kRelaxed) != 0,
                                    .busPollIndex = state_.busPollIndex.load(kRelaxed),
                                    .found = std::span(found.data(), count),
                                    .monitoredAddress = state_.monitoredAddress(),
                                    .pending = state_.pending.load(kRelaxed),
                                    .received = bytesReceived_,
                                    .aaQueryCarried = comm_.CarriesAaQuery()};
    if (id == kAcquisitionTimer) {
        const orvell::AcquisitionTick tick = state_.acquisition.tick(inputs);
        if (tick.emptyCell) {
            pageExConf().busList().setItemText(tick.emptyCell->row, tick.emptyCell->column,
                                               QString());
        }
        state_.busPollIndex.store(tick.busPollIndex, kRelaxed);
        if (tick.request) {
            sendPoll(*tick.request);
        }
    } else if (id == kMonitorTimer) {
        const orvell::MonitorTick tick = state_.monitor.tick(inputs);
        if (tick.emptyValue) {
            pageConfig_->primaryValue().clear();
        }
        if (tick.request) {
            sendPoll(*tick.request);
        }
    }
}

void COrvellModbusConfigDlg::sendPoll(const orvell::PollRequest& request) {
    trend_.requestSent(request, state_.pending.load(kRelaxed), bytesReceived_);
    comm_.Write(request.frame.data(), request.frame.size());
    state_.pending.store(request.code, kRelaxed);
    if (request.resetReceive) {
        state_.receive.reset();
    }
}
