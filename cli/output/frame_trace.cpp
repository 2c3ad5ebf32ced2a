/*
 * Writes one line for each frame sent or heard and names what a heard frame was. The name comes
 * from how the exchange layer took the frame and, for a frame that is not the reply, from the
 * requests that ended unanswered shortly before. ended() keeps that record and heard() consults
 * it, so frames must be reported in the order of the line.
 */
#include "cli/output/frame_trace.h"

#include <array>
#include <cstdio>
#include <optional>

#include "cli/exchange/line_timing.h"
#include "cli/exchange/reply_verdict.h"
#include "cli/output/hex_bytes.h"
#include "modbus/exception_name.h"
#include "modbus/frames.h"

namespace orvell::cli {

namespace {

// The request a frame asks or answers: its address and function, without
// the exception bit; an AA frame, which carries no address, as 0xAA 0xAA.
std::optional<std::pair<std::uint8_t, std::uint8_t>> askedBy(std::span<const std::uint8_t> frame) {
    if (frame.size() < 2) {
        return std::nullopt;
    }
    // AA 04 0B AA fits: its second byte, 4, is its length, and it ends with the mark.
    if (frame[0] == kAaMark && frame[1] == frame.size() && frame.back() == kAaMark) {
        return std::pair{kAaMark, kAaMark};
    }
    // Clearing the bit lets an exception match its request: 05 83 gives address 5, function 3.
    return std::pair{frame[0], static_cast<std::uint8_t>(frame[1] & ~kExceptionBit)};
}

bool isException(std::span<const std::uint8_t> reply) {
    // Three bytes are required because meaningOf reads the code from the third.
    return reply.size() >= 3 && (reply[1] & kExceptionBit) != 0;
}

}  // namespace

std::string traceLine(const TracedFrame& frame) {
    std::array<char, 32> time{};
    std::snprintf(time.data(), time.size(), "%.3f",
                  static_cast<double>(frame.sinceStart.count()) / 1000.0);
    // "sent " is padded to the width of "heard" so that the bytes line up.
    std::string line = "trace  " + std::string(time.data()) + " ms  " +
                       (frame.sent ? "sent " : "heard") + "  " + hexBytes(frame.bytes);
    if (!frame.meaning.empty()) {
        line += "  " + frame.meaning;
    }
    return line;
}

void FrameTrace::sent(std::span<const std::uint8_t> request, Clock::time_point at,
                      std::span<const std::uint8_t> shown) {
    write({std::chrono::duration_cast<std::chrono::microseconds>(at - start_), true,
           shown.empty() ? request : shown, {}});
}

void FrameTrace::heard(std::span<const std::uint8_t> bytes, Clock::time_point at, Heard heard,
                       std::span<const std::uint8_t> shown) {
    write({std::chrono::duration_cast<std::chrono::microseconds>(at - start_), false,
           shown.empty() ? bytes : shown, meaningOf(bytes, at, heard)});
}

// Empty `bytes` mark a frame the port would not send, so that line is shown as sent.
void FrameTrace::told(std::span<const std::uint8_t> bytes, Clock::time_point at,
                      const std::string& what) {
    write({std::chrono::duration_cast<std::chrono::microseconds>(at - start_), bytes.empty(),
           bytes, what});
}

void FrameTrace::ended(std::span<const std::uint8_t> request, bool answered, Clock::time_point at) {
    // Drops entries too old to explain a late reply, which also keeps the map small.
    std::erase_if(unanswered_,
                  [&](const auto& entry) { return at - entry.second > kInstrumentWait; });
    const auto asked = askedBy(request);
    if (!asked) {
        return;
    }
    if (answered) {
        unanswered_.erase(*asked);
    } else {
        unanswered_[*asked] = at;
    }
}

std::string FrameTrace::meaningOf(std::span<const std::uint8_t> bytes, Clock::time_point at,
                                  Heard heard) {
    switch (heard) {
        case Heard::Reply:
            return isException(bytes) ? "exception " + std::to_string(bytes[2]) + " (" +
                                            exceptionName(bytes[2]) + ")"
                                      : "good";
        case Heard::UnfitReply:
            return "does not fit the request";
        case Heard::Noise:
            return isDamagedReply(bytes) ? "bad CRC" : "garbled";
        case Heard::OtherFrame:
            break;
    }
    const auto asked = askedBy(bytes);
    const auto waited = asked ? unanswered_.find(*asked) : unanswered_.end();
    // Age is tested again, as old entries are removed only in ended(). A match is used up: the
    // same frame heard twice is "late" once, then "not the reply".
    if (waited != unanswered_.end() && at - waited->second <= kInstrumentWait) {
        unanswered_.erase(waited);
        return "late";
    }
    return "not the reply";
}

void FrameTrace::write(const TracedFrame& frame) {
    err_ << traceLine(frame) << "\n" << std::flush;
}

// Without a trace the result is null, so callers must test it before use.
std::unique_ptr<FrameTrace> traceIf(bool wanted, std::ostream& err) {
    if (!wanted) {
        return nullptr;
    }
    return std::make_unique<FrameTrace>(err, FrameTrace::Clock::now());
}

}  // namespace orvell::cli
