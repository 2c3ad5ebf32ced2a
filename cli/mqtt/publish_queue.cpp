/*
 * Holds waiting messages in order and keeps the count of readings among them in step with each
 * change.
 */
#include "cli/mqtt/publish_queue.h"

namespace orvell::cli {

bool PublishQueue::push(Message message) {
    bool dropped = false;
    if (messages_.size() >= bound_) {
        // The bound is at least 1, so a full queue has a message to pop.
        const Message oldest = pop();
        droppedReadings_ += oldest.reading ? 1 : 0;
        dropped = true;
    }
    readings_ += message.reading ? 1 : 0;
    messages_.push_back(std::move(message));
    return dropped;
}

void PublishQueue::pushFront(Message message) {
    // Counted again, because pop subtracted it.
    readings_ += message.reading ? 1 : 0;
    messages_.push_front(std::move(message));
}

// The queue must not be empty.
Message PublishQueue::pop() {
    Message front = std::move(messages_.front());
    messages_.pop_front();
    readings_ -= front.reading ? 1 : 0;
    return front;
}

// Rounds up: a 7000 ms period gives 515 rounds, so two instruments get 1030. The period must be
// above zero.
std::size_t defaultQueueBound(std::size_t instruments, std::chrono::milliseconds period) {
    const long long hour = std::chrono::milliseconds(std::chrono::hours(1)).count();
    const long long rounds = (hour + period.count() - 1) / period.count();
    return instruments * static_cast<std::size_t>(rounds);
}

}  // namespace orvell::cli
