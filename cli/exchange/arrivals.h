#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "serial/window_message.h"

namespace orvell::cli {

// Where the port's watcher thread tells of received bytes: the command's
// thread waits here for them without polling.
class Arrivals final : public MessageTarget {
  public:
    using Clock = std::chrono::steady_clock;

    void postMessage(const WindowMessage& message) override;

    // Returns once bytes have arrived since the last call, or at `deadline`.
    void waitUntil(Clock::time_point deadline);

  private:
    std::mutex lock_;
    std::condition_variable arrival_;
    bool arrived_ = false;  // under lock_
};

}  // namespace orvell::cli
