#include <windows.h>

#include <atomic>

#include "cli/platform/stop_signals.h"

namespace orvell::cli {

namespace {

std::atomic<bool> stopAsked{false};

// The system calls this on a thread of its own. Ctrl+C and Ctrl+Break only ask
// the program to stop. When the console window closes (or the user logs off,
// or the system shuts down) the system ends the process as soon as this
// returns, so it returns never: the command finishes its output, the program
// ends, and the thread with it (the system ends the process anyway after a
// few seconds).
BOOL WINAPI onConsoleEvent(DWORD event) {
    stopAsked.store(true);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        return TRUE;
    }
    Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void catchStopSignals() {
    // A program started by one that ignores Ctrl+C inherits that; Ctrl+C is
    // how the operator ends a watch.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool stopRequested() {
    return stopAsked.load();
}

}  // namespace orvell::cli
