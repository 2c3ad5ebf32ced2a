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
    // Waits until the RTU request `request` has been sent as a frame after the
    // first `count`, or until `deadline`: when it left, or nothing. A request
    // written before it and still waiting in the port leaves first, and is not
    // taken for it.
    std::optional<Clock::time_point> waitForSend(std::uint64_t count,
                                                 std::span<const std::uint8_t> request,
                                                 Clock::time_point deadline);
    // The events kept that came before `until`, in the order of the wire, taken out.
    std::vector<Event> takeUntil(Clock::time_point until);

  private:
    const bool keep_;
    mutable std::mutex lock_;
    std::condition_variable sentOne_;
    struct Sent {
        std::uint64_t number;  // 1 for the first frame sent
        Clock::time_point at;
        Frame body;  // unit id and PDU: the RTU frame without its CRC
    };
    std::uint64_t sent_ = 0;    // under lock_
    std::deque<Sent> recent_;  // the last few frames sent, under lock_
    std::deque<Event> events_;      // under lock_
};

}  // namespace orvell::cli
