#include "app/orvell_modbus_config_app.h"

#include "app/orvell_modbus_config_dlg.h"

bool COrvellModbusConfigApp::InitInstance() {
    COrvellModbusConfigDlg dlg;
    dlg.exec();  // how the dialog ended makes no difference
    return false;
}
