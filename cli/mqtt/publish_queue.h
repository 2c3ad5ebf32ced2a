#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

namespace orvell::cli {

// One message to publish.
struct Message {
    std::string topic;
    std::string payload;
    bool retained = false;
    bool reading = false;  // a reading, counted when it is dropped or never delivered
};

// The messages that wait for the broker, oldest first, at most `bound` of
// them: past the bound the oldest is dropped, and a dropped reading counted.
class PublishQueue {
  public:
    explicit PublishQueue(std::size_t bound) : bound_(bound == 0 ? 1 : bound) {}

    // Adds `message` last; true when the oldest had to go for it.
    bool push(Message message);
    // Puts back first a message that could not be handed on.
    void pushFront(Message message);
    Message pop();

    bool empty() const { return messages_.empty(); }
    std::size_t size() const { return messages_.size(); }
    std::size_t readings() const { return readings_; }
    std::size_t bound() const { return bound_; }
    long long droppedReadings() const { return droppedReadings_; }

  private:
    std::size_t bound_;
    std::deque<Message> messages_;
    std::size_t readings_ = 0;
    long long droppedReadings_ = 0;
};

// What --mqtt-queue is when not given: an hour of readings of `instruments`
// polled once a `period`.
std::size_t defaultQueueBound(std::size_t instruments, std::chrono::milliseconds period);

}  // namespace orvell::cli
