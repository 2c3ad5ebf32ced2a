#include "pages/page_com.h"

#include <QProgressBar>

#include "res/resource.h"
#include "res/resources.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"

using namespace res::page_com;

CPageCOM::CPageCOM(QWidget* pageArea)
    : QWidget(pageArea),
      // The refresh message runs the data exchange, which binds controls and
      // no values: in either direction it changes nothing on screen.
      inbox_([](const WindowMessage&) {}) {
    buildDialog(*this, res::dialogTemplate(res::kIddPageCom));
    setAutoFillBackground(true);
    hide();
    DoDataExchange();
}

void CPageCOM::DoDataExchange() {
    parityList_ = &dialogControl<ComboBox>(*this, kParityList);
    baudList_ = &dialogControl<ComboBox>(*this, kBaudList);
    addressList_ = &dialogControl<ComboBox>(*this, kAddressList);
    searchProgress_ = &dialogControl<QProgressBar>(*this, kSearchProgress);
}
