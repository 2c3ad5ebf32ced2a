/*
 * Sends a read or write request already built and turns what came back into a typed answer. Both
 * paths run alike: the link is asked with an expectation taken from the request's own first two
 * bytes, the passed reply is checked against that request, and the exchange goes to answerOf with
 * the value. The value stays empty when the check fails, while the exchange is still handed on.
 */
#include "cli/exchange/register_access.h"

#include <algorithm>

namespace orvell::cli {

namespace {

constexpr std::size_t kEchoedBytes = 6;  // address, function, two words

// Both indexes are read unchecked, so the request must hold at least two bytes.
Expectation replyTo(std::span<const std::uint8_t> request) {
    return {.function = request[1], .sender = request[0]};
}

}  // namespace

std::optional<std::vector<std::uint16_t>> registersIn(std::span<const std::uint8_t> reply,
                                                      std::span<const std::uint8_t> request) {
    const RegisterRange asked = rangeNamed(request);
    // The size test stands first because the indexes after it rely on it. For a read of 2
    // registers, byte 2 must be 4 and the reply at least 7 bytes; bytes beyond that are allowed.
    if (reply.size() < 3 || reply[0] != request[0] || reply[1] != request[1] ||
        reply[2] != 2 * asked.count || reply.size() < 3 + std::size_t{reply[2]}) {
        return std::nullopt;
    }
    return valuesReplied(reply);
}

bool echoesRequest(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request) {
    // The data that a 0x10 request carries after its first six bytes is not compared, since the
    // echo does not repeat it.
    return reply.size() >= kEchoedBytes && request.size() >= kEchoedBytes &&
           std::equal(request.begin(), request.begin() + kEchoedBytes, reply.begin());
}

Answer<std::vector<std::uint16_t>> readRegisters(BusLink& link, const Frame& request,
                                                 std::chrono::microseconds wait) {
    Exchange exchange = link.ask(request, replyTo(request), wait);
    std::optional<std::vector<std::uint16_t>> registers =
        registersIn(passedReply(exchange), request);
    return answerOf(std::move(exchange), std::move(registers));
}

Answer<RegisterRange> writeRegisters(BusLink& link, const Frame& request,
                                     std::chrono::microseconds wait) {
    Exchange exchange = link.ask(request, replyTo(request), wait);
    // The span owns no bytes, so the echo is read out before the exchange is moved away.
    const std::span<const std::uint8_t> reply = passedReply(exchange);
    std::optional<RegisterRange> echoed;
    if (echoesRequest(reply, request)) {
        echoed = rangeNamed(reply);
    }
    return answerOf(std::move(exchange), echoed);
}

}  // namespace orvell::cli
