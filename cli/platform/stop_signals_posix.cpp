#include <csignal>

#include <atomic>

#include "cli/platform/stop_signals.h"

namespace orvell::cli {

namespace {

// Lock-free, so that the handler may set it.
std::atomic<bool> stopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onStopSignal(int /*signal*/) {
    stopAsked.store(true);
}

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // A dropped SSH connection hangs up: the command ends as on Ctrl-C.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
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
