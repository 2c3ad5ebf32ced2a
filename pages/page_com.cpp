#include "pages/page_com.h"

#include <array>
#include <optional>
#include <vector>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "modbus/dispatch.h"
#include "modbus/frames.h"
#include "modbus/page_refresh.h"
#include "modbus/registers.h"
#include "modbus/search_step.h"
#include "pages/operator_input.h"
#include "res/resource.h"
#include "res/resources.h"
#include "serial/cn_comm.h"
#include "state/operating_state.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"
#include "win/message_box.h"

using namespace res::page_com;

namespace {

using orvell::kAddressRegister;
using orvell::kCommRegisterCount;
using orvell::kParityRegister;
using orvell::kRelaxed;

const char* const kSearchText = "搜索";
const char* const kAddressRangeText = "请输入1到247之间的从机地址！";
const char* const kPauseText = "暂停";
const char* const kContinueText = "继续";

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::optional<std::uint8_t> slaveAddressIn(const QString& text) {
    return orvell::parseSlaveAddress(text.toStdString());
}

}  // namespace

CPageCOM::CPageCOM(QWidget* pageArea, orvell::OperatingState& state, CnComm& comm)
    : QWidget(pageArea),
      state_(state),
      comm_(comm),
      // The refresh message runs the data exchange, which binds controls and
      // no values: in either direction it changes nothing on screen.
      inbox_([](const WindowMessage&) {}) {
    buildDialog(*this, res::dialogTemplate(res::kIddPageCom));
    setAutoFillBackground(true);
    hide();
    DoDataExchange();
    connectMessageMap();
}

void CPageCOM::DoDataExchange() {
    parityList_ = &dialogControl<ComboBox>(*this, kParityList);
    baudList_ = &dialogControl<ComboBox>(*this, kBaudList);
    addressList_ = &dialogControl<ComboBox>(*this, kAddressList);
    searchProgress_ = &dialogControl<QProgressBar>(*this, kSearchProgress);
    searchButton_ = &dialogControl<QPushButton>(*this, kSearchButton);
    newAddressEdit_ = &dialogControl<QLineEdit>(*this, kNewAddressEdit);
}

void CPageCOM::connectMessageMap() {
    const auto onClick = [this](int id, void (CPageCOM::*handler)()) {
        connect(&dialogControl<QPushButton>(*this, id), &QPushButton::clicked, this,
                [this, handler] { (this->*handler)(); });
    };
    onClick(kReadButton, &CPageCOM::OnBnClickedRead);
    onClick(kWriteButton, &CPageCOM::OnBnClickedWrite);
    onClick(kModifyButton, &CPageCOM::OnBnClickedModify);
    connect(addressList_, &ComboBox::selChange, this, [this] { OnSelchangeAddress(); });
    connect(addressList_, &ComboBox::editChange, this, [this] { OnEditchangeAddress(); });
    onClick(kSearchButton, &CPageCOM::OnBnClickedSearch);
    onClick(kAbortButton, &CPageCOM::OnBnClickedAbort);
}

const char* CPageCOM::busyText() const {
    if (state_.searchRunning.load(kRelaxed) != 0) {
        return "正在搜索设备！";
    }
    if (state_.monitoring.load(kRelaxed) != 0) {
        return "正在进行实时监控！";
    }
    return nullptr;
}

bool CPageCOM::busy() {
    const char* refusal = busyText();
    if (refusal != nullptr) {
        messageBox(this, text(refusal));
    }
    return refusal != nullptr;
}

void CPageCOM::send(const std::vector<std::uint8_t>& frame) {
    comm_.Write(frame.data(), frame.size());
}

// The instrument a request goes to is the one the address list shows. Typing
// passes through valid prefixes ("24" on the way to "248"), which the target
// follows, so the target alone could be another instrument than the text.
std::optional<std::uint8_t> CPageCOM::shownAddress() {
    const std::optional<std::uint8_t> address = slaveAddressIn(addressList_->windowText());
    if (!address) {
        messageBox(this, text(kAddressRangeText));
    }
    return address;
}

// Reads the parity code, slave address and baud code of the target.
void CPageCOM::OnBnClickedRead() {
    if (busy()) {
        return;
    }
    const std::optional<std::uint8_t> target = shownAddress();
    if (!target) {
        return;
    }
    send(orvell::readRequest(*target, kParityRegister, kCommRegisterCount));
    state_.pending.store(orvell::RequestCode::ReadCommParams, kRelaxed);
}

// Writes the chosen parity and baud codes; the address register gets the
// target's own address, so it stays as it is.
void CPageCOM::OnBnClickedWrite() {
    if (busy()) {
        return;
    }
    const std::optional<std::uint8_t> target = shownAddress();
    if (!target) {
        return;
    }
    const int parity = parityList_->getCurSel();
    const int baud = baudList_->getCurSel();
    if (parity < 0 || baud < 0) {
        // Typed text that is no entry of the list has no code to send.
        messageBox(this, text("请从列表中选择校验位和波特率！"));
        return;
    }
    const std::array<std::uint16_t, kCommRegisterCount> values{
        static_cast<std::uint16_t>(parity), *target, static_cast<std::uint16_t>(baud)};
    send(orvell::writeRequest(*target, kParityRegister, values));
    state_.pending.store(orvell::RequestCode::WriteCommParams, kRelaxed);
}

// Gives the target a new slave address. The instrument echoes the change from
// its new address, which is the target by then, or, as many do, from its old
// one before it moves.
void CPageCOM::OnBnClickedModify() {
    const std::optional<std::uint8_t> newAddress = slaveAddressIn(newAddressEdit_->text());
    if (!newAddress) {
        messageBox(this, text(kAddressRangeText));
        return;
    }
    // While busy the typed address still becomes the target, as below, even
    // when the list shows text that is no address.
    const std::optional<std::uint8_t> oldAddress = slaveAddressIn(addressList_->windowText());
    if (!oldAddress && busyText() == nullptr) {
        messageBox(this, text(kAddressRangeText));
        return;
    }
    state_.targetAddress.store(*newAddress, kRelaxed);
    addressList_->setCurSel(addressList_->addString(QString::number(*newAddress)));
    if (busy() || !oldAddress) {
        return;
    }
    const std::array<std::uint16_t, 1> value{*newAddress};
    send(orvell::writeRequest(*oldAddress, kAddressRegister, value));
    state_.addressChangedFrom.store(*oldAddress, kRelaxed);
    state_.pending.store(orvell::RequestCode::WriteSlaveAddress, kRelaxed);
}

void CPageCOM::OnSelchangeAddress() {
    const int position = addressList_->getCurSel();
    if (const auto address = slaveAddressIn(addressList_->itemText(position))) {
        state_.targetAddress.store(*address, kRelaxed);
    }
}

// Every keystroke that leaves a valid address makes it the target; other text
// leaves the target as it was.
void CPageCOM::OnEditchangeAddress() {
    if (const auto address = slaveAddressIn(addressList_->windowText())) {
        state_.targetAddress.store(*address, kRelaxed);
    }
}

// Starts, pauses or resumes the search; the worker does the probing.
void CPageCOM::OnBnClickedSearch() {
    switch (state_.searchState.load(kRelaxed)) {
        case orvell::kSearchIdle: {
            searchButton_->setText(text(kPauseText));
            state_.searchState.store(orvell::kSearchRunning, kRelaxed);
            state_.searchRunning.store(1, kRelaxed);
            addressList_->resetContent();
            // The list empties, but requests still go to the target: it says so.
            addressList_->setEditText(QString::number(state_.targetAddress.load(kRelaxed)));
            if (slaveList_ != nullptr) {
                slaveList_->resetContent();
            }
            state_.foundCount.store(0, kRelaxed);
            state_.chosenSlave.store(0, kRelaxed);  // the slave list is empty again
            state_.searchesBegun.fetch_add(1, kRelaxed);
            send(orvell::firstSearchProbe());
            break;
        }
        case orvell::kSearchRunning:
            searchButton_->setText(text(kContinueText));
            state_.searchState.store(orvell::kSearchPaused, kRelaxed);
            state_.searchRunning.store(0, kRelaxed);
            break;
        default:
            searchButton_->setText(text(kPauseText));
            state_.searchState.store(orvell::kSearchRunning, kRelaxed);
            state_.searchRunning.store(1, kRelaxed);
            break;
    }
    state_.work.ring();
}

void CPageCOM::OnBnClickedAbort() {
    if (state_.searchState.load(kRelaxed) == orvell::kSearchIdle) {
        return;
    }
    searchButton_->setText(text(kSearchText));
    state_.searchState.store(orvell::kSearchIdle, kRelaxed);
    state_.searchRunning.store(0, kRelaxed);
    state_.work.ring();
    inbox_.postMessage({orvell::kRefreshCommPage, 0, 0});
    const std::string result = orvell::searchResultText(state_.foundSoFar());
    messageBox(window(), QString::fromStdString(result), text(orvell::kWorkerCaption));
}
