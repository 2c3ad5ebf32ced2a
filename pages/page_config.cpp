#include "pages/page_config.h"

#include "res/resource.h"
#include "res/resources.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"

CPageConfig::CPageConfig(QWidget* pageArea)
    : QWidget(pageArea),
      // The refresh message runs the data exchange, which binds controls and
      // no values: in either direction it changes nothing on screen.
      inbox_([](const WindowMessage&) {}) {
    buildDialog(*this, res::dialogTemplate(res::kIddPageConfig));
    setAutoFillBackground(true);
    hide();
    DoDataExchange();
}

void CPageConfig::DoDataExchange() {
    slaveList_ = &dialogControl<ComboBox>(*this, res::page_config::kSlaveList);
}
