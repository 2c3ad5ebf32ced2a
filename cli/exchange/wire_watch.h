#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modbus/frames.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

// What crosses a Modbus TCP port, as the port's wire observer sees it: when each
// request left (a request written waits in the port while the one before it is
// unanswered, so the write is not its leaving), and, for a trace, the MBAP frames
// themselves and what the port did with those it did not pass on. The port's
// threads tell it; the command's thread reads it.
class WireWatch final : public CnComm::WireObserver {
  public:
    using Clock = std::chrono::steady_clock;

    // One thing seen on the wire: an MBAP frame sent or received (`told`: what the
    // port did with a frame received that it dropped), or, with no bytes, what the
    // port says it did (a frame it would not send).
    struct Event {
        Clock::time_point at;
        bool sent = false;
        Frame bytes;
        std::string told;
    };

    // With `keep`, the events are kept for takeUntil (a trace); without, only the
    // sends are counted.
    explicit WireWatch(bool keep) : keep_(keep) {}

    void sent(std::span<const std::uint8_t> bytes) override;
    void received(std::span<const std::uint8_t> bytes) override;
    void told(const std::string& what) override;

    // Frames sent so far.
    std::uint64_t sentCount() const;
    // Waits until more than `count` frames have been sent, or until `deadline`:
    // when the next one left, or nothing.
    std::optional<Clock::time_point> waitForSend(std::uint64_t count, Clock::time_point deadline);
    // The events kept that came before `until`, in the order of the wire, taken out.
    std::vector<Event> takeUntil(Clock::time_point until);

  private:
    const bool keep_;
    mutable std::mutex lock_;
    std::condition_variable sentOne_;
    std::uint64_t sent_ = 0;        // under lock_
    Clock::time_point lastSent_{};  // under lock_
    std::deque<Event> events_;      // under lock_
};

}  // namespace orvell::cli
