#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>

namespace orvell::cli {

// One frame on the wire as the trace shows it.
struct TracedFrame {
    std::chrono::microseconds sinceStart{0};  // since the command started
    bool sent = false;                        // sent by the tool, or heard
    std::span<const std::uint8_t> bytes;
    std::string meaning;  // what the tool made of a frame heard
};

// The one form of a trace line: the time since the command started in
// milliseconds, the direction, the bytes in hex, and what the tool made of
// them: "trace  14.213 ms  heard  05 83 02 C0 F1  exception 2 (illegal data address)".
std::string traceLine(const TracedFrame& frame);

// How the exchange layer took a frame it heard.
enum class Heard {
    Reply,       // the reply to the request, or its exception
    UnfitReply,  // the reply, which does not hold what was asked
    OtherFrame,  // a whole frame that is not the reply
    Noise,       // bytes that make no frame
};

// The frames a command sends and hears, one trace line each on standard error
// (--trace). The exchange layer (bus_link.h) reports each exchange once it is
// over, in the order of the line. What a frame heard is called:
//   good                              the reply
//   exception 2 (illegal data address)  the reply is an exception, named
//   does not fit the request          the reply, without what was asked
//   late                              a reply to an earlier request that went
//                                     unanswered, heard within as long as an
//                                     instrument may take after its wait ended
//   not the reply                     any other frame (another master's, another
//                                     device's)
//   bad CRC                           bytes of the length a reply's function
//                                     gives, whose CRC fails
//   garbled                           bytes that make no frame
class FrameTrace {
  public:
    using Clock = std::chrono::steady_clock;

    FrameTrace(std::ostream& err, Clock::time_point start) : err_(err), start_(start) {}

    // `shown`, where given, is the frame as it went on the wire (Modbus TCP: its
    // MBAP form), shown in place of the RTU frame the meaning is judged on.
    void sent(std::span<const std::uint8_t> request, Clock::time_point at,
              std::span<const std::uint8_t> shown = {});
    void heard(std::span<const std::uint8_t> bytes, Clock::time_point at, Heard heard,
               std::span<const std::uint8_t> shown = {});
    // What the port did with a frame it did not pass on (`bytes`, heard; none
    // for one it would not send), in its own words.
    void told(std::span<const std::uint8_t> bytes, Clock::time_point at, const std::string& what);
    // The exchange of `request` ended at `at`, with its reply or without.
    void ended(std::span<const std::uint8_t> request, bool answered, Clock::time_point at);

  private:
    using Asked = std::pair<std::uint8_t, std::uint8_t>;  // address, function

    std::string meaningOf(std::span<const std::uint8_t> bytes, Clock::time_point at, Heard heard);
    void write(const TracedFrame& frame);

    std::ostream& err_;
    Clock::time_point start_;
    // Requests that went unanswered, with when their wait ended.
    std::map<Asked, Clock::time_point> unanswered_;
};

// The trace of a command that starts now, when `wanted` (--trace); none otherwise.
std::unique_ptr<FrameTrace> traceIf(bool wanted, std::ostream& err);

}  // namespace orvell::cli
