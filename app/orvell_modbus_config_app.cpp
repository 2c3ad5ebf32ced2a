#include "app/orvell_modbus_config_app.h"

#include "app/orvell_modbus_config_dlg.h"
#include "app/quit_signals.h"

bool COrvellModbusConfigApp::InitInstance() {
    COrvellModbusConfigDlg dlg;
    // SIGTERM and SIGINT close the window as its close box does.
    const QuitSignalWatcher quitSignals([&dlg] { dlg.close(); });
    dlg.exec();  // how the dialog ended makes no difference
    return false;
}
