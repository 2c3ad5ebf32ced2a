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
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() {
    return stopAsked.load();
}

}  // namespace orvell::cli
