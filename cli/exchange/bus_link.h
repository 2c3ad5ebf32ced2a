#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cli/arguments/line_choice.h"
#include "cli/exchange/arrivals.h"
#include "cli/exchange/exchange.h"
#include "cli/exchange/reply_verdict.h"
#include "cli/exchange/wire_watch.h"
#include "cli/output/frame_trace.h"
#include "modbus/frames.h"

class CnComm;

namespace orvell::cli {

// Bytes that went each way, for what the line itself cost.
struct Traffic {
    std::size_t requests = 0;
    std::size_t requestBytes = 0;
    std::size_t replyBytes = 0;
    std::size_t timeouts = 0;  // requests that got no reply from the instrument asked
};

// One request and its reply at a time over an open port: the request goes out
// once the line has been silent for 3.5 characters, and what arrives is cut
// into frames as it comes (frame_cut.h). The port's watcher thread tells of
// arrivals; this waits for them without polling. With a trace, each exchange's
// frames, sent and heard, are reported to it once the exchange is over.
//
// Through a Modbus TCP gateway the port sends a request only once the one
// before it is answered, or has waited past its hold, which is set to the
// longer of the exchange's wait and as long as an instrument may take: a
// request is timed from when the port sent it, and what arrives before that
// answers an earlier request. Such a gateway passes one reply to a request, so
// a wait ends with its reply even where the whole wait is asked for (a second
// instrument at the address cannot be heard through it). The trace shows the
// MBAP frames as they went.
class BusLink final {
  public:
    BusLink(CnComm& comm, const LineChoice& line, FrameTrace* trace = nullptr);
    // Closes the port.
    ~BusLink();
    BusLink(const BusLink&) = delete;
    BusLink& operator=(const BusLink&) = delete;

    // The line's settings, for the request's wire time and the silence.
    void setLine(const LineChoice& line);

    // From here on `stopRequested` is asked before each request goes out and
    // every few milliseconds while a reply is awaited. Once it holds, no write
    // is sent and no read either, and a read's wait ends: the exchange says it
    // was stopped. The wait for the echo of a write that went out is never
    // cut, and neither are the reads of its read-back (WriteUnderWay).
    void stopWhen(std::function<bool()> stopRequested);
    // Whether a stop kept a request from going out or cut a wait short.
    bool stopped() const { return stopped_; }

    // While one lives, a write that has gone out is finished whatever stop is
    // asked: the reads that follow it (its read-back) go out and are waited
    // for. A further write is still not sent once a stop is asked.
    class WriteUnderWay {
      public:
        explicit WriteUnderWay(BusLink& link) : link_(link) { ++link_.writeScopes_; }
        ~WriteUnderWay() {
            link_.writeUnderWay_ = --link_.writeScopes_ > 0 && link_.writeUnderWay_;
        }
        WriteUnderWay(const WriteUnderWay&) = delete;
        WriteUnderWay& operator=(const WriteUnderWay&) = delete;

      private:
        BusLink& link_;
    };

    // Sends `request` and listens until the reply `expected` waits for is in
    // (or, with Listen::WholeWait, past it), until `wait` after the request has
    // left the line; past that only while a frame that has begun goes on
    // arriving, and never longer than the longest frame's wire time. Whatever
    // else is heard meanwhile goes into the exchange: frames from other
    // senders, bytes that make no frame, and what began to arrive before the
    // request went out (the late reply to an earlier one). A lost line ends
    // the wait at once.
    Exchange ask(const Frame& request, const Expectation& expected, std::chrono::microseconds wait,
                 Listen listen = Listen::UntilReply);
    // Listens for `wait` without a request: for late replies to the last ones.
    Exchange hear(std::chrono::microseconds wait);
    // The command's verdict on the last exchange, for the trace to name its
    // reply as the command took it. An exchange not judged by the next one is
    // traced as heard.
    void judged(const ReplyVerdict& verdict);

    const Traffic& traffic() const { return traffic_; }
    // Whether the AA query reaches the line (not through a Modbus TCP gateway).
    bool carriesAaQuery() const;

  private:
    using Clock = std::chrono::steady_clock;
    struct Listening;

    struct Untraced;

    void takeIn(Listening& listening, Listen listen);
    void settleBeforeSending(Listening& listening, std::chrono::microseconds patience);
    static Exchange collect(const Listening& listening, Clock::time_point leftLine, bool lost);
    void traceLast(const std::optional<ReplyVerdict>& verdict);
    void report(const Untraced& done, bool unfit);
    void reportWire(const Untraced& done, bool unfit);
    Clock::time_point send(const Frame& request, std::chrono::microseconds wait);

    bool stopHolds(bool write) const;

    CnComm& comm_;
    LineChoice line_;
    FrameTrace* trace_;
    std::function<bool()> stopRequested_ = [] { return false; };
    int writeScopes_ = 0;         // WriteUnderWay that live, one in another
    bool writeUnderWay_ = false;  // a write went out in the outermost
    bool stopped_ = false;
    Arrivals arrivals_;
    Clock::time_point quietFrom_{};
    Frame carried_;                             // bytes of a frame that began after the last reply
    std::vector<Clock::time_point> carriedAt_;  // when each of them arrived
    std::unique_ptr<Untraced> untraced_;        // the last exchange, until it is judged
    std::shared_ptr<WireWatch> wire_;           // a Modbus TCP port's wire
    Traffic traffic_;
};

}  // namespace orvell::cli
