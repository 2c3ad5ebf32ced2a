#pragma once

#include <string>

// What the program needs from its surroundings before it shows its window: a
// display to show it on, and a font for its Chinese texts. Each check that
// fails has its line for the operator, printed to stderr.
namespace orvell {

// Where Qt looks for a display: the platform that QT_QPA_PLATFORM or the
// -platform argument names, else an X server (DISPLAY) or a Wayland
// compositor (WAYLAND_DISPLAY).
struct DisplaySettings {
    std::string display;
    std::string waylandDisplay;
    std::string platform;  // empty when neither QT_QPA_PLATFORM nor -platform names one
};

DisplaySettings displaySettings(int argc, char* argv[]);

// Why the program cannot start, or an empty string when the settings name a
// display or the session always has one (see display_session.h).
std::string missingDisplayMessage(const DisplaySettings& settings);

// While it lives (around the construction of the application object), a fatal
// message from Qt, which means its platform could not start on the display,
// ends the program with its own line and exit code 2 instead of an abort.
class DisplayOpenGuard {
  public:
    explicit DisplayOpenGuard(const DisplaySettings& settings);
    ~DisplayOpenGuard();

    DisplayOpenGuard(const DisplayOpenGuard&) = delete;
    DisplayOpenGuard& operator=(const DisplayOpenGuard&) = delete;
};

// Prints a warning when no installed font family covers Chinese: the program
// still starts, but its texts are not readable. Needs the application object.
void warnWithoutChineseFont();

// The exit code when the program cannot start.
constexpr int kCannotStart = 2;

}  // namespace orvell
