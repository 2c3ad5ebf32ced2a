#pragma once

#include <mutex>
#include <vector>

#include "serial/posted_message.h"

// A notification window that only records what is posted to it, from any thread.
class RecordingTarget final : public MessageTarget {
  public:
    void postMessage(const WindowMessage& message) override {
        std::lock_guard guard(lock_);
        messages_.push_back(message);
    }

    std::vector<WindowMessage> messages() const {
        std::lock_guard guard(lock_);
        return messages_;
    }

  private:
    mutable std::mutex lock_;
    std::vector<WindowMessage> messages_;
};
