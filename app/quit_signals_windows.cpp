#include "app/quit_signals.h"

#include <windows.h>

#include <mutex>

#include <QMetaObject>
#include <QObject>

namespace {

// The system ends the program 5 s after the console window is closed; the
// handler holds on for most of that, so the window closes as on any close.
constexpr DWORD kConsoleCloseGraceMs = 4500;

// The console runs its handler on a thread of its own; what it shares with
// the UI thread is under this lock.
std::mutex quitLock;
QObject* receiver = nullptr;    // the watcher's, under quitLock
std::function<void()> deliver;  // runs the watcher's quit; under quitLock
bool quitPending = false;       // caught before a watcher existed; under quitLock
bool caught = false;            // UI thread only

bool isQuit(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (!isQuit(event)) {
        return FALSE;
    }
    {
        std::lock_guard guard(quitLock);
        if (receiver == nullptr) {
            quitPending = true;
        } else {
            // A receiver gone before the call runs takes the call with it.
            QMetaObject::invokeMethod(receiver, deliver, Qt::QueuedConnection);
        }
    }
    if (event == CTRL_CLOSE_EVENT) {
        Sleep(kConsoleCloseGraceMs);
    }
    return TRUE;
}

void releaseQuitSignals() {
    if (!caught) {
        return;
    }
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    caught = false;
}

}  // namespace

void catchQuitSignals() {
    if (caught) {
        return;
    }
    caught = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != FALSE;
}

QuitSignalWatcher::QuitSignalWatcher(std::function<void()> quit)
    : quit_(std::move(quit)), receiver_(std::make_unique<QObject>()) {
    catchQuitSignals();
    std::lock_guard guard(quitLock);
    receiver = receiver_.get();
    deliver = [this] { onSignal(); };
    if (quitPending) {
        quitPending = false;
        QMetaObject::invokeMethod(receiver, deliver, Qt::QueuedConnection);
    }
}

QuitSignalWatcher::~QuitSignalWatcher() {
    releaseQuitSignals();
    std::lock_guard guard(quitLock);
    receiver = nullptr;
    deliver = nullptr;
}

void QuitSignalWatcher::onSignal() {
    releaseQuitSignals();
    quit_();
}
