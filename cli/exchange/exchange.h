#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "modbus/frames.h"

namespace orvell::cli {

// Whose reply a request waits for, and to what.
struct Expectation {
    // The function code of the reply (an exception reply answers it too), or
    // kAaMark for the reply to the AA query, which carries no address.
    std::uint8_t function = kReadHoldingRegisters;
    std::uint8_t sender = 1;
    // A second address the reply may come from: the echo of an address change
    // comes from the old address on most devices, from the new one on others.
    std::optional<std::uint8_t> alsoFrom{};
    bool operator==(const Expectation&) const = default;
};

// A frame that passed the frame test, and when it was complete, counted from
// the moment the request had left the line (negative: before it was sent).
// One whose first byte arrived before the request went out answers an earlier
// request, however its last bytes fall: a late reply.
struct HeardFrame {
    Frame bytes;
    std::chrono::microseconds after{0};
    bool beforeRequest = false;
    bool operator==(const HeardFrame&) const = default;
};

// Everything heard in answer to one request.
struct Exchange {
    std::optional<HeardFrame> reply{};          // from the expected sender, to the request
    std::vector<HeardFrame> strays{};           // passing frames that are not the reply
    Frame garbage{};                            // bytes begun after the request that made no frame
    std::chrono::microseconds garbageAfter{0};  // when the first of them arrived
    // Bytes begun before the request that made no frame: the rest of something
    // earlier, never a reply to this request.
    Frame lateGarbage{};
    std::chrono::microseconds lateGarbageAfter{0};
    bool lineLost = false;  // the port's far end went away
    // A stop was asked: the request was not sent, or its wait was cut short.
    bool stopped = false;
    // When the request had left the line, which the times above count from.
    std::chrono::steady_clock::time_point leftLine{};
    bool operator==(const Exchange&) const = default;
};

// The reply's bytes when there is one; nothing else, so that no value is ever
// read out of a frame that failed its CRC or came from another instrument.
inline std::span<const std::uint8_t> passedReply(const Exchange& exchange) {
    if (!exchange.reply) {
        return {};
    }
    return exchange.reply->bytes;
}

// Whether `frame` is the reply `expected` waits for.
bool isExpectedReply(std::span<const std::uint8_t> frame, const Expectation& expected);

// A reply to a read of holding registers, or its refusal.
bool answersARead(std::span<const std::uint8_t> frame);

// A gateway's exception that says nobody answered through it: 0x0A, no path
// to the device, or 0x0B, the device did not respond. Absence, not an answer.
bool saysNobodyAnswered(std::span<const std::uint8_t> frame);

// How long an exchange listens: until the reply is in, or for the whole wait,
// as a check of who answers at an address does, so that a second instrument
// answering later than the first is heard.
enum class Listen { UntilReply, WholeWait };

}  // namespace orvell::cli
