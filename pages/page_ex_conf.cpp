#include "pages/page_ex_conf.h"

#include "res/resource.h"
#include "res/resources.h"
#include "win/dialog_builder.h"
#include "win/list_view.h"

CPageExConf::CPageExConf(QWidget* pageArea)
    : QWidget(pageArea),
      // The refresh message runs the data exchange, which binds controls and
      // no values: in either direction it changes nothing on screen.
      inbox_([](const WindowMessage&) {}) {
    buildDialog(*this, res::dialogTemplate(res::kIddPageExConf));
    setAutoFillBackground(true);
    hide();
    DoDataExchange();
}

void CPageExConf::DoDataExchange() {
    busList_ = &dialogControl<ListView>(*this, res::page_ex_conf::kBusList);
}
