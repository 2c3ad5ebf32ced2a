#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "cli/platform/stop_signals.h"

namespace orvell::cli {

namespace {

std::atomic<bool> stopAsked{false};

}  // namespace

void catchStopSignals() {
    // Taken by a thread of their own that waits for them (sigwait), not by a handler:
    // blocked here, before any other thread starts, so that every thread inherits the
    // block and the signals wait for that one. A handler runs on whichever thread a
    // signal lands on, and the race checker puts a handler off until its thread next
    // calls into the C library: under it, a listener once never saw its Ctrl-C.
    sigset_t stops;
    sigemptyset(&stops);
    // A dropped SSH connection hangs up: the command ends as on Ctrl-C.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stops, signal);
    }
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops] {
        for (int signal = 0;;) {
            if (sigwait(&stops, &signal) == 0) {
                stopAsked.store(true);
            }
        }
    }).detach();
    // A reader that went away (`| head -1`) fails the next write instead of
    // ending the program with the line's lock and a record half written.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool stopRequested() {
    return stopAsked.load();
}

}  // namespace orvell::cli
