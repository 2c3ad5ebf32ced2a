/*
 * Turns a change of selection in the function tree into the page shown in the page area. The
 * item's text is mapped to a page choice; the handler then shows and hides pages and keeps the bus
 * page flag that the acquisition timer reads. Entering the bus page also rebuilds its table from
 * the found addresses in the shared state.
 */
#include "app/page_navigation.h"

#include <QTreeWidget>

#include "app/orvell_modbus_config_dlg.h"
#include "modbus/bus_table.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "res/resource.h"
#include "win/dialog_builder.h"
#include "win/list_view.h"
#include "win/message_box.h"

namespace orvell {

// A branch item shares the page of its first child, so "通信设置" and "modbus设置" both give
// CommSettings. A text that matches no entry, the root's included, gives None.
PageChoice pageForTreeItem(const QString& text) {
    if (text == QString::fromUtf8(kItemModbusSettings) ||
        text == QString::fromUtf8(kItemCommSettings)) {
        return PageChoice::CommSettings;
    }
    if (text == QString::fromUtf8(kItemMeasurement) ||
        text == QString::fromUtf8(kItemUserFunctions)) {
        return PageChoice::MeasurementParams;
    }
    if (text == QString::fromUtf8(kItemBusAcquisition)) {
        return PageChoice::BusAcquisition;
    }
    if (text == QString::fromUtf8(kItemTrend)) {
        return PageChoice::Trend;
    }
    return PageChoice::None;
}

}  // namespace orvell

using orvell::kRelaxed;

void COrvellModbusConfigDlg::OnSelchangedTree() {
    const QTreeWidgetItem* item = tree_->currentItem();
    const QString text = item != nullptr ? item->text(0) : QString();
    // Comes before the choice, so that None and a trend page that fails to load still leave a page
    // visible.
    pageCom_->show();
    switch (orvell::pageForTreeItem(text)) {
        case orvell::PageChoice::CommSettings:
            pageCom_->show();
            pageConfig_->hide();
            hideBusPage();
            hideTrendPage();
            state_.receive.reset();
            state_.busPage.store(0, kRelaxed);
            break;
        case orvell::PageChoice::MeasurementParams:
            pageCom_->hide();
            pageConfig_->show();
            hideBusPage();
            hideTrendPage();
            state_.receive.reset();
            state_.busPage.store(0, kRelaxed);
            break;
        case orvell::PageChoice::BusAcquisition:
            pageCom_->hide();
            pageConfig_->hide();
            pageExConf().show();
            hideTrendPage();
            rebuildBusList();
            break;
        case orvell::PageChoice::Trend:
            showTrendPage();
            break;
        case orvell::PageChoice::None:
            break;
    }
}

// A bus acquisition page not made yet is not shown either.
void COrvellModbusConfigDlg::hideBusPage() {
    // Reads the pointer itself, because pageExConf() would make the page only to hide it.
    if (CPageExConf* page = pageExConf_.load(std::memory_order_relaxed)) {
        page->hide();
    }
}

// The trend page hides the three others and leaves the polls as they were:
// what it plots goes on being read.
void COrvellModbusConfigDlg::showTrendPage() {
    QString error;
    // Fetched before anything is hidden, so a failure leaves the other pages as they were; the
    // null kept in pageTrend_ then makes hideTrendPage() do nothing.
    pageTrend_ = trend_.page(&dialogControl<QWidget>(*this, res::main_window::kPageArea), error);
    if (pageTrend_ == nullptr) {
        messageBox(this, QString::fromUtf8("无法加载趋势记录页面：%1").arg(error), QString());
        return;
    }
    pageCom_->hide();
    pageConfig_->hide();
    hideBusPage();
    pageTrend_->show();
}

void COrvellModbusConfigDlg::hideTrendPage() {
    if (pageTrend_ != nullptr) {
        pageTrend_->hide();
    }
}

// Every instrument found gets its address cell: the table grows past its
// 8 rows when more than 24 were found.
void COrvellModbusConfigDlg::rebuildBusList() {
    state_.busPage.store(1, kRelaxed);
    ListView& list = pageExConf().busList();
    list.deleteAllItems();
    state_.receive.reset();
    // Read once, so that the rows made and the cells filled agree even if the worker finds another
    // instrument meanwhile.
    const int found = state_.foundSoFar();
    for (int row = 0; row < orvell::busTableRows(found); ++row) {
        list.insertItem(row, QString());
    }
    for (int k = 0; k < found; ++k) {
        const orvell::BusCell cell = orvell::busAddressCell(k);
        list.setItemText(cell.row, cell.column, QString::number(state_.found[k].load(kRelaxed)));
    }
    // Index 0 starts the polling round again at the first found instrument, to go with the emptied
    // table.
    state_.busPollIndex.store(0, kRelaxed);
    state_.acquisition.restart();
}
