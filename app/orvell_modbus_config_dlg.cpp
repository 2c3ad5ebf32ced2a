// The main window: its making and initialisation, the lists it fills, its
// message map and its keys. Navigation, the poll timers, what the worker shows
// and closing each have a file of their own.
#include "app/orvell_modbus_config_dlg.h"

#include <array>

#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

#include "app/page_navigation.h"
#include "modbus/line_codes.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "res/resource.h"
#include "res/resources.h"
#include "serial/receive_handoff.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"
#include "win/list_view.h"

namespace {

using namespace res::main_window;
using orvell::kRelaxed;

// Positions are the codes the port and the instruments use.
constexpr std::array<const char*, orvell::kParityCodes> kParities{"无校验", "奇校验", "偶校验"};
constexpr int kParityNone = 0;

struct BusColumn {
    const char* header;
    int width;  // pixels
};
// Column 0 holds the rows' empty item text and is never shown.
constexpr std::array<BusColumn, 7> kBusColumns{{{"", 0},
                                                {"位号", 70},
                                                {"压力", 147},
                                                {"位号", 70},
                                                {"压力", 147},
                                                {"位号", 70},
                                                {"压力", 147}}};
constexpr int kBusRowHeight = 39;

// Inserts at fixed positions, so the order stays as given although the lists sort.
void fillList(ComboBox& list, const QStringList& entries, int selected) {
    for (int position = 0; position < entries.size(); ++position) {
        list.insertString(position, entries[position]);
    }
    list.setCurSel(selected);
}

QStringList baudTexts() {
    QStringList texts;
    for (const std::uint32_t rate : orvell::kBaudRates) {
        texts << QString::number(rate);
    }
    return texts;
}

QStringList parityTexts() {
    QStringList texts;
    for (const char* parity : kParities) {
        texts << QString::fromUtf8(parity);
    }
    return texts;
}

void setUpBusList(ListView& list) {
    list.setGridLines(true);
    list.setBorderSelect();
    list.setUniformRowHeight(kBusRowHeight);
    QFont enlarged = list.font();
    enlarged.setPixelSize(enlarged.pixelSize() * 2);
    list.setFont(enlarged);
    for (std::size_t column = 0; column < kBusColumns.size(); ++column) {
        list.insertReportColumn(static_cast<int>(column),
                                QString::fromUtf8(kBusColumns[column].header),
                                kBusColumns[column].width, Qt::AlignCenter);
    }
}

// Text only, appended last under `parent`.
QTreeWidgetItem* appendTreeItem(QTreeWidgetItem* parent, const char* text) {
    return new QTreeWidgetItem(parent, {QString::fromUtf8(text)});
}

}  // namespace

COrvellModbusConfigDlg::COrvellModbusConfigDlg(const orvell::Timing& timing, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      timing_(timing),
      icon_(res::mainIcon()),
      inbox_([this](const WindowMessage& message) { onMessage(message); }) {
    OnInitDialog();
}

void COrvellModbusConfigDlg::OnInitDialog() {
    buildDialog(*this, res::dialogTemplate(res::kIddMainWindow));
    DoDataExchange();
    connectMessageMap();

    setWindowIcon(icon_);
    // Buttons and lines at the root.
    tree_->setRootIsDecorated(true);
    insertTreeItems();

    createPages();

    comm_.SetNotifyWindow(&inbox_);
    worker_.emplace(state_, comm_, uiCaller_, static_cast<orvell::WorkerView&>(*this), timing_);
    worker_->start();

    fillLists();
    state_.found[0].store(1, kRelaxed);
    state_.targetAddress.store(1, kRelaxed);

    acquisitionTimer_.start(static_cast<int>(timing_.acquisitionPeriod.count()), Qt::PreciseTimer,
                            this);
    monitorTimer_.start(static_cast<int>(timing_.monitorPeriod.count()), Qt::PreciseTimer, this);

    // The tree is the first control to take the focus; its first item then
    // becomes the selection, which shows the communication settings page.
    tree_->setFocus();
    tree_->setCurrentItem(tree_->topLevelItem(0));
}

void COrvellModbusConfigDlg::DoDataExchange() {
    tree_ = &dialogControl<QTreeWidget>(*this, kFunctionTree);
    baudList_ = &dialogControl<ComboBox>(*this, kBaudList);
    parityList_ = &dialogControl<ComboBox>(*this, kParityList);
}

void COrvellModbusConfigDlg::connectMessageMap() {
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { OnSelchangedTree(); });
    auto& portList = dialogControl<ComboBox>(*this, kPortList);
    portSelection_.emplace(this, portList, *baudList_, *parityList_, comm_, state_);
    connect(&portList, &ComboBox::dropDown, this, [this] { portSelection_->onDropDown(); });
    connect(&dialogControl<QPushButton>(*this, kOpenButton), &QPushButton::clicked, this,
            [this] { portSelection_->onOpenClicked(); });
    // The port's notifications arrive through inbox_, the timers through timerEvent().
}

void COrvellModbusConfigDlg::insertTreeItems() {
    auto* root = new QTreeWidgetItem(tree_, {QString::fromUtf8(orvell::kItemDebugMenu)});
    root->setExpanded(true);
    QTreeWidgetItem* comm = appendTreeItem(root, orvell::kItemCommSettings);
    comm->setExpanded(true);
    appendTreeItem(comm, orvell::kItemModbusSettings);
    QTreeWidgetItem* user = appendTreeItem(root, orvell::kItemUserFunctions);
    user->setExpanded(true);
    appendTreeItem(user, orvell::kItemMeasurement);
    appendTreeItem(user, orvell::kItemBusAcquisition);
    appendTreeItem(user, orvell::kItemTrend);
}

// The pages live hidden in the page area until the navigation shows one. The
// two whose lists the main window fills are made now; the bus acquisition
// page, which nothing touches before it is shown, when it is first needed, so
// that the window shows sooner.
void COrvellModbusConfigDlg::createPages() {
    QWidget& pageArea = dialogControl<QWidget>(*this, kPageArea);
    pageCom_ = new CPageCOM(&pageArea, state_, comm_);
    pageConfig_ = new CPageConfig(&pageArea, state_, pageCom_->addressList());
    pageCom_->linkSlaveList(pageConfig_->slaveList());
}

CPageExConf& COrvellModbusConfigDlg::pageExConf() const {
    if (CPageExConf* made = pageExConf_.load(std::memory_order_acquire)) {
        return *made;
    }
    auto* page = new CPageExConf(&dialogControl<QWidget>(*this, kPageArea));
    setUpBusList(page->busList());
    pageExConf_.store(page, std::memory_order_release);
    return *page;
}

void COrvellModbusConfigDlg::fillLists() {
    fillList(*baudList_, baudTexts(), orvell::kFactoryBaudCode);
    fillList(*parityList_, parityTexts(), kParityNone);
    fillList(pageCom_->baudList(), baudTexts(), orvell::kFactoryBaudCode);
    fillList(pageCom_->parityList(), parityTexts(), kParityNone);
    fillList(pageCom_->addressList(), {"1"}, 0);
    fillList(pageConfig_->slaveList(), {"1"}, 0);
}

void COrvellModbusConfigDlg::onMessage(const WindowMessage& message) {
    if (message.msg == kReceiveNotification) {
        bytesReceived_ += orvell::handOffReceived(static_cast<int>(message.wParam), comm_,
                                                  state_.receive, state_.filterInputs());
        if (state_.receive.replyReady()) {
            state_.work.ring();
        }
    } else if (message.msg == kLineLostNotification) {
        portSelection_->onLineLost(static_cast<int>(message.wParam));
    }
}

// Esc and the close box end the dialog by the QDialog defaults. Enter clicks
// the push button that has the focus and otherwise ends the dialog too.
void COrvellModbusConfigDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else {
            accept();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}
