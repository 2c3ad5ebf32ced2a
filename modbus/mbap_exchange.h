#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "modbus/frames.h"

namespace orvell {

// The requests of one Modbus TCP connection, one at a time: a request is sent once the one
// before it has been answered or its hold has passed, each with the next transaction id, and
// a reply is taken only when it bears the id of the last request sent. Any other reply is
// late (its request was given up, or it came twice): it is dropped and counted, never taken
// for the next request's.
//
// The hold bounds how long a silent gateway keeps the next request back. It is kept below the
// shortest wait for a reply the window takes (a search step, 300 ms), so that a request the
// window writes once it has given up on the last is never held back; a reply or an exception
// 0x0B from the gateway ends the hold at once, so a scan through a gateway that answers goes
// at the pace of its answers. A caller that gives up sooner (the command line's time-outs)
// sets its own.
class MbapExchange {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDefaultHold{250};

    explicit MbapExchange(std::chrono::milliseconds hold = kDefaultHold) : hold_(hold) {}

    void setHold(std::chrono::milliseconds hold) { hold_ = hold; }

    // Queues an RTU request frame; false when it cannot travel as Modbus TCP (see
    // mbapRequest: the AA frame, bytes that are no whole frame) and nothing is queued.
    bool write(std::span<const std::uint8_t> rtu);

    // The MBAP frame to send at `now`, if one is due: the oldest request queued, once no
    // request is awaited or the awaited one's hold has passed.
    std::optional<Frame> due(Clock::time_point now);

    // When due() may next give a frame though no reply comes: the end of the awaited
    // request's hold, while it lasts. None when nothing waits on time (a request written
    // then is due at once).
    std::optional<Clock::time_point> wakeAt(Clock::time_point now) const;

    // A whole MBAP frame received: the RTU frame it stands for when it answers the last
    // request sent, none when it is late.
    std::optional<Frame> reply(std::span<const std::uint8_t> mbap);

    std::uint64_t lateReplies() const { return lateReplies_; }

  private:
    std::chrono::milliseconds hold_;
    std::deque<Frame> queued_;  // RTU frames not sent yet, oldest first
    std::uint16_t nextTransaction_ = 1;
    std::optional<std::uint16_t> awaited_;  // the last request sent, until answered
    Clock::time_point holdEnds_{};          // of the last request sent
    std::uint64_t lateReplies_ = 0;
};

}  // namespace orvell
