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
struct HeardFrame {
    Frame bytes;
    std::chrono::microseconds after{0};
    bool operator==(const HeardFrame&) const = default;
};

// Everything heard in answer to one request.
struct Exchange {
    std::optional<HeardFrame> reply{};          // from the expected sender, to the request
    std::vector<HeardFrame> strays{};           // passing frames that are not the reply
    Frame garbage{};                            // bytes that made no frame
    std::chrono::microseconds garbageAfter{0};  // when the first of them arrived
    bool lineLost = false;                      // the port's far end went away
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

}  // namespace orvell::cli
