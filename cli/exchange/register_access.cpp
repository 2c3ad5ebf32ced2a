#include "cli/exchange/register_access.h"

namespace orvell::cli {

namespace {

Expectation replyTo(std::span<const std::uint8_t> request) {
    return {.function = request[1], .sender = request[0]};
}

}  // namespace

Answer<std::vector<std::uint16_t>> readRegisters(BusLink& link, const Frame& request,
                                                 std::chrono::microseconds wait) {
    Exchange exchange = link.ask(request, replyTo(request), wait);
    std::optional<std::vector<std::uint16_t>> registers =
        registersIn(passedReply(exchange), request);
    return answerOf(link, std::move(exchange), std::move(registers));
}

Answer<RegisterRange> writeRegisters(BusLink& link, const Frame& request,
                                     std::chrono::microseconds wait) {
    Exchange exchange = link.ask(request, replyTo(request), wait);
    const std::span<const std::uint8_t> reply = passedReply(exchange);
    std::optional<RegisterRange> echoed;
    if (echoesRequest(reply, request)) {
        echoed = rangeNamed(reply);
    }
    return answerOf(link, std::move(exchange), echoed);
}

}  // namespace orvell::cli
