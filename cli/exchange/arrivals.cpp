/*
 * Latches word of received bytes in a flag, so bytes that come before the wait begins still end it
 * at once.
 */
#include "cli/exchange/arrivals.h"

namespace orvell::cli {

void Arrivals::postMessage(const WindowMessage& /*message*/) {
    {
        std::lock_guard guard(lock_);
        arrived_ = true;
    }
    arrival_.notify_one();
}

void Arrivals::waitUntil(Clock::time_point deadline) {
    std::unique_lock guard(lock_);
    arrival_.wait_until(guard, deadline, [this] { return arrived_; });
    // Cleared under the lock: several arrivals before this end just one wait.
    arrived_ = false;
}

}  // namespace orvell::cli
