// What the worker shows, carried out on the UI thread (orvell::WorkerView).
#include "app/orvell_modbus_config_dlg.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "modbus/page_refresh.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "win/combo_box.h"
#include "win/list_view.h"
#include "win/message_box.h"

// Each part of the result is optional and applied by itself. The worker waits for this call and
// records the poll as answered in the same UI call, so no timer tick falls between the two.
void COrvellModbusConfigDlg::applyDispatch(const orvell::DispatchResult& result) {
    if (result.commParams) {
        pageCom_->parityList().setCurSel(result.commParams->parity);
        pageCom_->baudList().setCurSel(result.commParams->baud);
    }
    if (result.busCell) {
        pageExConf().busList().setItemText(result.busCell->row, result.busCell->column,
                                           QString::fromStdString(result.busCell->text));
        // The result names only a cell, so the address to record under is looked up from its row
        // and column.
        trend_.recordValue(busCellAddress({result.busCell->row, result.busCell->column}),
                           result.busCell->text);
    }
    if (result.primaryValueText) {
        pageConfig_->primaryValue().setText(QString::fromStdString(*result.primaryValueText));
        trend_.recordValue(state_.monitoredAddress(), *result.primaryValueText);
    }
}

std::uint8_t COrvellModbusConfigDlg::busCellAddress(const orvell::BusCell& cell) const {
    // Columns from 1 on go in pairs, one pair to an instrument: in row 0, columns 1 and 2 give k =
    // 0 and columns 5 and 6 give k = 2. The remainder below keeps the index inside the table of
    // found addresses.
    const int k = cell.row * orvell::kBusTableInstrumentsPerRow + (cell.column - 1) / 2;
    return state_.found[static_cast<std::size_t>(k) % state_.found.size()].load(orvell::kRelaxed);
}

// Both lists take the entry at the same position, the one addFound returned, so an index means the
// same instrument on either page. The address is written as a decimal number, 17 as "17".
void COrvellModbusConfigDlg::addFoundAddress(int position, std::uint8_t address) {
    pageCom_->addressList().insertString(position, QString::number(address));
    pageConfig_->slaveList().insertString(position, QString::number(address));
}

void COrvellModbusConfigDlg::setSearchProgress(int percent) {
    pageCom_->searchProgress().setValue(percent);
}

void COrvellModbusConfigDlg::setSearchButtonText(const std::string& text) {
    pageCom_->searchButton().setText(QString::fromStdString(text));
}

// The worker waits until this modal box is closed, so it dispatches no reply and takes no search
// step meanwhile. stopWorker closes open boxes for that reason: otherwise the worker could not
// reach its end.
void COrvellModbusConfigDlg::showWorkerBox(const std::string& text) {
    messageBox(this, QString::fromStdString(text), QString::fromUtf8(orvell::kWorkerCaption));
}

// Any thread: the pages' inboxes take posted messages from the worker.
void COrvellModbusConfigDlg::postRefresh(int message) {
    const WindowMessage refresh{message, 0, 0};
    switch (message) {
        case orvell::kRefreshCommPage:
            // This page and the configuration page are used without a null check, so both must
            // exist before a refresh is posted.
            pageCom_->messageTarget().postMessage(refresh);
            break;
        case orvell::kRefreshConfigPage:
            pageConfig_->messageTarget().postMessage(refresh);
            break;
        // The bus page may be made while the worker runs, so its pointer is atomic; the acquire
        // load pairs with a releasing store, so that a page seen here is seen fully built.
        case orvell::kRefreshBusPage:
            // A page not made yet has nothing to refresh.
            if (CPageExConf* page = pageExConf_.load(std::memory_order_acquire)) {
                page->messageTarget().postMessage(refresh);
            }
            break;
        // Any other number is dropped silently, so a new refresh message needs its own case here.
        default:
            break;
    }
}
