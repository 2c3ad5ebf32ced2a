/*
 * Gathers the display settings from the environment and the command line, and turns a display that
 * is missing or will not open into one line for the operator. The same settings feed both the test
 * for a missing display and the guard's line. The guard acts through a plain function as Qt's
 * message handler, so its line and the handler it replaced are file-level variables, and only one
 * guard may live at a time. The font check stands apart and only warns.
 */
#include "app/startup_checks.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <QFontDatabase>
#include <QStringList>
#include <QtGlobal>

#include "app/display_session.h"

namespace orvell {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both become an empty string, so neither counts as naming
    // a display.
    return value != nullptr ? value : "";
}

// The settings that name the display, as the operator would write them.
std::string describe(const DisplaySettings& settings) {
    std::string named;
    const auto add = [&named](const char* name, const std::string& value) {
        if (!value.empty()) {
            // Platform xcb and display :0 give "platform=xcb, DISPLAY=:0"; with nothing set the
            // result is empty, which missingDisplayMessage tests for.
            named += (named.empty() ? "" : ", ") + std::string(name) + "=" + value;
        }
    };
    add("platform", settings.platform);
    add("DISPLAY", settings.display);
    add("WAYLAND_DISPLAY", settings.waylandDisplay);
    return named;
}

// What DisplayOpenGuard shows, and the message handler it replaced.
std::string unopenedDisplayLine;
QtMessageHandler formerHandler = nullptr;

void endOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        formerHandler(type, context, text);
        return;
    }
    // Returning from a fatal message would let Qt abort, so the process ends here; _Exit runs no
    // destructors or atexit handlers.
    std::fprintf(stderr, "%s\n", unopenedDisplayLine.c_str());
    std::_Exit(kCannotStart);
}

}  // namespace

DisplaySettings displaySettings(int argc, char* argv[]) {
    DisplaySettings settings{environment("DISPLAY"), environment("WAYLAND_DISPLAY"),
                             environment("QT_QPA_PLATFORM")};
    // A -platform in last place has no value and is passed over. The argument overrides
    // QT_QPA_PLATFORM, and of several the last wins.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "-platform" || argument == "--platform") {
            settings.platform = argv[i + 1];
        }
    }
    return settings;
}

std::string missingDisplayMessage(const DisplaySettings& settings) {
    if (kSessionAlwaysHasDisplay || !describe(settings).empty()) {
        return {};
    }
    return std::string("OrvellModbusConfig: no display found (DISPLAY is not set)") +
           kDisplayAdvice;
}

DisplayOpenGuard::DisplayOpenGuard(const DisplaySettings& settings) {
    // Filled before the handler is installed, since a fatal message may print it from then on.
    unopenedDisplayLine =
        "OrvellModbusConfig: cannot open the display (" + describe(settings) + ")" + kDisplayAdvice;
    formerHandler = qInstallMessageHandler(endOnFatal);
}

DisplayOpenGuard::~DisplayOpenGuard() {
    qInstallMessageHandler(formerHandler);
}

void warnWithoutChineseFont() {
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) {
        std::fprintf(stderr,
                     "OrvellModbusConfig: warning: no font with Chinese characters found, so the "
                     "window's texts will not be readable; install one, e.g. the package "
                     "fonts-wqy-microhei\n");
    }
}

}  // namespace orvell
