#include "app/orvell_modbus_config_dlg.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeWidget>

#include "app/bus_table.h"
#include "app/page_navigation.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "res/resource.h"
#include "res/resources.h"
#include "serial/receive_handoff.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"
#include "win/list_view.h"
#include "win/message_box.h"

namespace {

using namespace res::main_window;

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

constexpr auto kWorkerStopPatience = std::chrono::seconds(5);

constexpr int kAcquisitionTimer = 1;
constexpr int kMonitorTimer = 2;

// Positions are the codes the port and the instruments use.
constexpr std::array<const char*, 7> kBaudRates{"1200",  "2400",  "4800",  "9600",
                                                "19200", "57600", "115200"};
constexpr int kBaud9600 = 3;
constexpr std::array<const char*, 3> kParities{"无校验", "奇校验", "偶校验"};
constexpr int kParityNone = 0;
constexpr std::array<const char*, 1> kFirstAddress{"1"};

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
void fillList(ComboBox& list, std::span<const char* const> entries, int selected) {
    for (std::size_t position = 0; position < entries.size(); ++position) {
        list.insertString(static_cast<int>(position), QString::fromUtf8(entries[position]));
    }
    list.setCurSel(selected);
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

void COrvellModbusConfigDlg::OnInitDialog() {
    buildDialog(*this, res::dialogTemplate(res::kIddMainWindow));
    DoDataExchange();
    connectMessageMap();

    setWindowIcon(icon_);
    // Buttons and lines at the root.
    tree_->setRootIsDecorated(true);
    insertTreeItems();

    QWidget& pageArea = dialogControl<QWidget>(*this, kPageArea);
    pageCom_ = new CPageCOM(&pageArea, state_, comm_);
    pageConfig_ = new CPageConfig(&pageArea, state_, pageCom_->addressList());
    pageExConf_ = new CPageExConf(&pageArea);
    pageCom_->linkSlaveList(pageConfig_->slaveList());
    setUpBusList();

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
    // The receive notification arrives through inbox_, the timers through timerEvent().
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
}

void COrvellModbusConfigDlg::setUpBusList() {
    ListView& list = pageExConf_->busList();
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

void COrvellModbusConfigDlg::fillLists() {
    fillList(*baudList_, kBaudRates, kBaud9600);
    fillList(*parityList_, kParities, kParityNone);
    fillList(pageCom_->baudList(), kBaudRates, kBaud9600);
    fillList(pageCom_->parityList(), kParities, kParityNone);
    fillList(pageCom_->addressList(), kFirstAddress, 0);
    fillList(pageConfig_->slaveList(), kFirstAddress, 0);
}

void COrvellModbusConfigDlg::onMessage(const WindowMessage& message) {
    if (message.msg == kReceiveNotification) {
        orvell::handOffReceived(static_cast<int>(message.wParam), comm_, state_.receive,
                                state_.filterInputs());
    }
}

void COrvellModbusConfigDlg::OnSelchangedTree() {
    const QTreeWidgetItem* item = tree_->currentItem();
    const QString text = item != nullptr ? item->text(0) : QString();
    pageCom_->show();
    switch (orvell::pageForTreeItem(text)) {
        case orvell::PageChoice::CommSettings:
            pageCom_->show();
            pageConfig_->hide();
            pageExConf_->hide();
            state_.receive.reset();
            state_.busPage.store(0, kRelaxed);
            break;
        case orvell::PageChoice::MeasurementParams:
            pageCom_->hide();
            pageConfig_->show();
            pageExConf_->hide();
            state_.receive.reset();
            state_.busPage.store(0, kRelaxed);
            break;
        case orvell::PageChoice::BusAcquisition:
            pageCom_->hide();
            pageConfig_->hide();
            pageExConf_->show();
            rebuildBusList();
            break;
        case orvell::PageChoice::None:
            break;
    }
}

// Every instrument found gets its address cell: the table grows past its
// 8 rows when more than 24 were found.
void COrvellModbusConfigDlg::rebuildBusList() {
    state_.busPage.store(1, kRelaxed);
    ListView& list = pageExConf_->busList();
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
}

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

void COrvellModbusConfigDlg::applyDispatch(const orvell::DispatchResult& result) {
    if (result.commParams) {
        pageCom_->parityList().setCurSel(result.commParams->parity);
        pageCom_->baudList().setCurSel(result.commParams->baud);
    }
    if (result.busCell) {
        pageExConf_->busList().setItemText(result.busCell->row, result.busCell->column,
                                           QString::fromStdString(result.busCell->text));
    }
    if (result.primaryValueText) {
        pageConfig_->primaryValue().setText(QString::fromStdString(*result.primaryValueText));
    }
}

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

void COrvellModbusConfigDlg::showWorkerBox(const std::string& text) {
    messageBox(this, QString::fromStdString(text), QString::fromUtf8(orvell::kWorkerCaption));
}

// Any thread: the pages' inboxes take posted messages from the worker.
void COrvellModbusConfigDlg::postRefresh(int message) {
    const WindowMessage refresh{message, 0, 0};
    switch (message) {
        case kRefreshCommPage:
            pageCom_->messageTarget().postMessage(refresh);
            break;
        case kRefreshConfigPage:
            pageConfig_->messageTarget().postMessage(refresh);
            break;
        case kRefreshBusPage:
            pageExConf_->messageTarget().postMessage(refresh);
            break;
        default:
            break;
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
