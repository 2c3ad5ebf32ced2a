#include "pages/page_config.h"

#include <QLineEdit>
#include <QPushButton>

#include "pages/operator_input.h"
#include "res/resource.h"
#include "res/resources.h"
#include "state/operating_state.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"

using namespace res::page_config;
using orvell::kRelaxed;

CPageConfig::CPageConfig(QWidget* pageArea, orvell::OperatingState& state, ComboBox& targetList)
    : QWidget(pageArea),
      state_(state),
      targetList_(targetList),
      // The refresh message runs the data exchange, which binds controls and
      // no values: in either direction it changes nothing on screen.
      inbox_([](const WindowMessage&) {}) {
    buildDialog(*this, res::dialogTemplate(res::kIddPageConfig));
    setAutoFillBackground(true);
    hide();
    DoDataExchange();
    connectMessageMap();
}

void CPageConfig::DoDataExchange() {
    slaveList_ = &dialogControl<ComboBox>(*this, kSlaveList);
    primaryValue_ = &dialogControl<QLineEdit>(*this, kPrimaryValueEdit);
}

void CPageConfig::connectMessageMap() {
    connect(&dialogControl<QPushButton>(*this, kStartButton), &QPushButton::clicked, this,
            [this] { OnBnClickedStart(); });
    connect(&dialogControl<QPushButton>(*this, kStopButton), &QPushButton::clicked, this,
            [this] { OnBnClickedStop(); });
    connect(slaveList_, &ComboBox::selChange, this, [this] { OnSelchangeSlave(); });
}

void CPageConfig::OnBnClickedStart() {
    state_.monitoring.store(1, kRelaxed);
}

void CPageConfig::OnBnClickedStop() {
    state_.monitoring.store(0, kRelaxed);
}

// Choosing a found instrument makes it the monitored one until another is
// chosen, whatever the bus acquisition does with the bus poll index. It also
// becomes the target, which the communication page shows, and the bus
// acquisition goes on from it.
void CPageConfig::OnSelchangeSlave() {
    const int position = slaveList_->getCurSel();
    const QString text = slaveList_->itemText(position);
    const auto address = orvell::parseSlaveAddress(text.toStdString());
    if (position < 0 || !address) {
        return;
    }
    state_.chosenSlave.store(*address, kRelaxed);
    state_.busPollIndex.store(static_cast<std::uint8_t>(position), kRelaxed);
    state_.targetAddress.store(*address, kRelaxed);
    const int entry = targetList_.findText(text);
    targetList_.setCurSel(entry);
    if (entry < 0) {
        targetList_.setEditText(text);
    }
}
