#include <QApplication>

#include "app/orvell_modbus_config_app.h"

int main(int argc, char* argv[]) {
    // Unset, the application name is the executable's name: the title of message boxes.
    QApplication qtApp(argc, argv);
    COrvellModbusConfigApp theApp;
    // The whole program runs inside InitInstance(); its false means no message loop follows.
    theApp.InitInstance();
    return 0;
}
