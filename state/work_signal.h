#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orvell {

// Wakes the worker when there is something for it to do: a reply marked
// ready, a search begun, paused, resumed or aborted, a stop. Whoever changes
// such a thing rings after the change. Rings are counted, so a ring that comes
// between the worker's look at the state and its wait is never lost.
class WorkSignal {
  public:
    void ring() {
        {
            const std::lock_guard guard(lock_);
            ++rings_;
        }
        rung_.notify_all();
    }

    std::uint64_t rings() const {
        const std::lock_guard guard(lock_);
        return rings_;
    }

    // Sleeps until a ring after the count `seen`.
    void waitForRingAfter(std::uint64_t seen) {
        std::unique_lock guard(lock_);
        rung_.wait(guard, [&] { return rings_ != seen; });
    }

    // Sleeps until `deadline`, or less once `cutShort()` holds; it is looked
    // at on every ring.
    template <typename Predicate>
    void sleepUntil(std::chrono::steady_clock::time_point deadline, Predicate cutShort) {
        std::unique_lock guard(lock_);
        rung_.wait_until(guard, deadline, cutShort);
    }

  private:
    mutable std::mutex lock_;
    std::condition_variable rung_;
    std::uint64_t rings_ = 0;
};

}  // namespace orvell
