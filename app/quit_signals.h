#pragma once

#include <functional>
#include <memory>

class QObject;
class QSocketNotifier;

// SIGTERM and SIGINT end the program the way the close box does. The signal
// handler only writes the signal into a pipe; the UI thread reads the pipe and
// closes the window, so the worker stops and the port closes as on any other
// close. A signal that the program was started with ignored stays ignored.
// On Windows the console's Ctrl+C, Ctrl+Break and close stand for the
// signals: the console's handler thread hands them to the UI thread.

// Catches the two signals from now on. One that arrives before a watcher
// exists waits in the pipe until a watcher reads it. Calling it again while
// they are caught changes nothing.
void catchQuitSignals();

// While it lives, the signals are caught and `quit` runs on the UI thread for
// the first one, also for one caught before the watcher was made. From then
// on, and once the watcher is gone, the signals take their former action
// again, so a second one ends the program at once.
class QuitSignalWatcher {
  public:
    explicit QuitSignalWatcher(std::function<void()> quit);
    ~QuitSignalWatcher();

    QuitSignalWatcher(const QuitSignalWatcher&) = delete;
    QuitSignalWatcher& operator=(const QuitSignalWatcher&) = delete;

  private:
    void onSignal();

    std::function<void()> quit_;
#ifdef _WIN32
    std::unique_ptr<QObject> receiver_;  // runs onSignal() on the UI thread
#else
    std::unique_ptr<QSocketNotifier> notifier_;
#endif
};
