#include <cstdio>
#include <optional>
#include <string>

#include <QApplication>

#include "app/orvell_modbus_config_app.h"
#include "app/quit_signals.h"
#include "app/startup_checks.h"

int main(int argc, char* argv[]) {
    const orvell::DisplaySettings display = orvell::displaySettings(argc, argv);
    if (const std::string problem = orvell::missingDisplayMessage(display); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return orvell::kCannotStart;
    }
    // Unset, the application name is the executable's name: the title of message boxes.
    std::optional<QApplication> qtApp;
    {
        const orvell::DisplayOpenGuard guard(display);
        qtApp.emplace(argc, argv);
    }
    // From here a SIGTERM or SIGINT waits until the window is up and closes it,
    // so the worker and the port end as on any close. Before, there was
    // nothing to close, and the signal simply ended the program.
    catchQuitSignals();
    // Desktops find the installed desktop entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("OrvellModbusConfig"));
    orvell::warnWithoutChineseFont();

    COrvellModbusConfigApp theApp;
    // The whole program runs inside InitInstance(); its false means no message loop follows.
    theApp.InitInstance();
    return 0;
}
