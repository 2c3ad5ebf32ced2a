/*
 * Sleeps in slices of at most kStopCheck, so that a stop request is noticed about one slice after
 * it is made.
 */
#include "cli/exchange/rest_until.h"

#include <algorithm>
#include <thread>

namespace orvell::cli {

bool restUntil(std::chrono::steady_clock::time_point until, Console& console) {
    using Clock = std::chrono::steady_clock;
    while (Clock::now() < until) {
        if (console.stopRequested()) {
            return false;
        }
        // The remainder may have turned negative since the loop's test; sleep_for then returns
        // without sleeping.
        std::this_thread::sleep_for(std::min<Clock::duration>(kStopCheck, until - Clock::now()));
    }
    // A time already past skips the loop, yet a pending stop still gives false.
    return !console.stopRequested();
}

}  // namespace orvell::cli
