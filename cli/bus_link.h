#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>

#include "cli/line_choice.h"
#include "modbus/frame_test.h"
#include "modbus/frames.h"
#include "serial/window_message.h"

class CnComm;

namespace orvell::cli {

// What came back for one request.
struct Exchange {
    enum class Outcome {
        Reply,    // a frame that passes the frame test
        Silent,   // nothing at all
        Garbled,  // bytes, but no passing frame: a bad CRC, a wrong length, noise
    };
    Outcome outcome = Outcome::Silent;
    Frame bytes;  // the reply, or what arrived of a garbled one
    bool operator==(const Exchange&) const = default;
};

// The reply's bytes when a frame passed; nothing for silence or garbage, so
// that no value is ever read out of a frame that failed its CRC.
inline std::span<const std::uint8_t> passedReply(const Exchange& exchange) {
    if (exchange.outcome != Exchange::Outcome::Reply) {
        return {};
    }
    return exchange.bytes;
}

// Bytes that went each way, for what the line itself cost.
struct Traffic {
    std::size_t requests = 0;
    std::size_t requestBytes = 0;
    std::size_t replyBytes = 0;
    std::size_t timeouts = 0;  // requests that got no passing reply
};

// One request and its reply at a time over an open port: the request goes out
// after the line has been silent for 3.5 characters, and the reply is judged
// by the frame test as bytes arrive. The port's watcher thread tells of
// arrivals; this waits for them without polling.
class BusLink final : public MessageTarget {
  public:
    BusLink(CnComm& comm, const LineChoice& line);
    // Closes the port.
    ~BusLink();
    BusLink(const BusLink&) = delete;
    BusLink& operator=(const BusLink&) = delete;

    // The line's settings, for the request's wire time and the silence.
    void setLine(const LineChoice& line);

    // Sends `request` and waits for the reply until `wait` after the request
    // has left the line. Bytes left over from an earlier exchange are dropped
    // first.
    Exchange ask(const Frame& request, const FilterInputs& filter, std::chrono::microseconds wait);

    const Traffic& traffic() const { return traffic_; }

    void postMessage(const WindowMessage& message) override;

  private:
    using Clock = std::chrono::steady_clock;

    bool waitForBytes(Clock::time_point deadline);

    CnComm& comm_;
    LineChoice line_;
    Clock::time_point quietFrom_{};
    Traffic traffic_;
    std::mutex lock_;
    std::condition_variable arrival_;
    bool arrived_ = false;  // under lock_
};

}  // namespace orvell::cli
