#include "app/page_navigation.h"

#include <QTreeWidget>

#include "app/orvell_modbus_config_dlg.h"
#include "modbus/bus_table.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "win/list_view.h"

namespace orvell {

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
    return PageChoice::None;
}

}  // namespace orvell

using orvell::kRelaxed;

void COrvellModbusConfigDlg::OnSelchangedTree() {
    const QTreeWidgetItem* item = tree_->currentItem();
    const QString text = item != nullptr ? item->text(0) : QString();
    pageCom_->show();
    switch (orvell::pageForTreeItem(text)) {
        case orvell::PageChoice::CommSettings:
            pageCom_->show();
            pageConfig_->hide();
            hideBusPage();
            state_.receive.reset();
            state_.busPage.store(0, kRelaxed);
            break;
        case orvell::PageChoice::MeasurementParams:
            pageCom_->hide();
            pageConfig_->show();
            hideBusPage();
            state_.receive.reset();
            state_.busPage.store(0, kRelaxed);
            break;
        case orvell::PageChoice::BusAcquisition:
            pageCom_->hide();
            pageConfig_->hide();
            pageExConf().show();
            rebuildBusList();
            break;
        case orvell::PageChoice::None:
            break;
    }
}

// A bus acquisition page not made yet is not shown either.
void COrvellModbusConfigDlg::hideBusPage() {
    if (CPageExConf* page = pageExConf_.load(std::memory_order_relaxed)) {
        page->hide();
    }
}

// Every instrument found gets its address cell: the table grows past its
// 8 rows when more than 24 were found.
void COrvellModbusConfigDlg::rebuildBusList() {
    state_.busPage.store(1, kRelaxed);
    ListView& list = pageExConf().busList();
    list.deleteAllItems();
    state_.receive.reset();
    const int found = state_.foundSoFar();
    for (int row = 0; row < orvell::busTableRows(found); ++row) {
        list.insertItem(row, QString());
    }
    for (int k = 0; k < found; ++k) {
        const orvell::BusCell cell = orvell::busAddressCell(k);
        list.setItemText(cell.row, cell.column, QString::number(state_.found[k].load(kRelaxed)));
    }
    state_.busPollIndex.store(0, kRelaxed);
    state_.acquisition.restart();
}
