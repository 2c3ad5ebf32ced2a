// Closing the main window: the worker is stopped before anything it reads goes.
#include "app/orvell_modbus_config_dlg.h"

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include "win/message_box.h"

namespace {
constexpr auto kWorkerStopPatience = std::chrono::seconds(5);
}  // namespace

// The worker must not outlive what it reads. Here no box of the worker can be
// open below this call, so the wait ends within a pass of the worker. A worker
// that still runs after a generous wait is stuck beyond repair: the program
// ends rather than free what that thread uses, or hang.
COrvellModbusConfigDlg::~COrvellModbusConfigDlg() {
    if (!stopWorker(kWorkerStopPatience)) {
        std::fputs("OrvellModbusConfig: the worker thread did not stop; ending.\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }
}

void COrvellModbusConfigDlg::done(int result) {
    if (!stopWorker(std::chrono::milliseconds(500))) {
        // Called from inside a box the worker waits on: that box has been
        // told to close, which happens once this call returns. Try again then.
        QTimer::singleShot(10, this, [this, result] { done(result); });
        return;
    }
    QDialog::done(result);
}

bool COrvellModbusConfigDlg::stopWorker(std::chrono::milliseconds patience) {
    if (!worker_) {
        return true;
    }
    worker_->requestStop();
    uiCaller_.refuseCalls();
    closeOpenMessageBoxes();
    const QDeadlineTimer deadline(patience);
    while (worker_ && !worker_->finished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    if (!worker_) {
        return true;  // stopped by a nested call while this one served events
    }
    if (!worker_->finished()) {
        return false;
    }
    worker_.reset();
    return true;
}
