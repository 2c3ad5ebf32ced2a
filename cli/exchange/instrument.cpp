/*
 * Each function here sends one request and turns the reply's bytes into a value. All take one
 * path: link.ask with the function code and sender to wait for, then a parser or echoSender over
 * what passedReply gives, then answerOf, which judges the exchange and tells the link the verdict.
 * The two writes have no data to parse, so their value is the address the echo came from. Nothing
 * is kept here between calls; the state that lasts is the link's.
 */
#include "cli/exchange/instrument.h"

#include <array>

#include "modbus/frames.h"
#include "modbus/registers.h"
#include "modbus/server_id.h"

namespace orvell::cli {

namespace {

Expectation readFrom(std::uint8_t slave) {
    return {.function = kReadHoldingRegisters, .sender = slave};
}

// The sender of the echo of the write `request`: the exchange took it from an
// address it expected, which for an address change may be the new one.
std::optional<std::uint8_t> echoSender(const Exchange& exchange, const Frame& request) {
    const auto reply = passedReply(exchange);
    // Without a reply the span is empty and has no byte 0 to read, so this test comes before any
    // indexing.
    if (reply.empty()) {
        return std::nullopt;
    }
    // The copy takes over the reply's address byte alone, so that an echo from the new address is
    // compared with the request as that address would have echoed it. For a change from 1 to 7
    // echoed by 7, byte 0 of the copy goes from 1 to 7 and 7 is returned. An exception reply gets
    // this far too, since isExpectedReply masks the exception bit.
    Frame fromSender = request;
    fromSender[0] = reply[0];
    if (!echoesRequest(reply, fromSender)) {
        return std::nullopt;
    }
    return reply[0];
}

}  // namespace

Answer<float> readPrimaryValue(BusLink& link, std::uint8_t slave, std::chrono::microseconds wait,
                               Listen listen) {
    Exchange exchange = link.ask(primaryValueRequest(slave), readFrom(slave), wait, listen);
    // The value is parsed before the move: passedReply gives a span over the exchange's own bytes,
    // and answerOf takes the exchange over. The functions below keep the same order.
    const std::optional<float> value = primaryValueIn(passedReply(exchange), slave);
    return answerOf(link, std::move(exchange), value);
}

Answer<CommRegisters> readCommRegisters(BusLink& link, std::uint8_t slave,
                                        std::chrono::microseconds wait, Listen listen) {
    Exchange exchange = link.ask(readRequest(slave, kParityRegister, kCommRegisterCount),
                                 readFrom(slave), wait, listen);
    const std::optional<CommRegisters> value = commRegistersIn(passedReply(exchange), slave);
    return answerOf(link, std::move(exchange), value);
}

Answer<float> readTemperature(BusLink& link, std::chrono::microseconds wait) {
    // With kAaMark, isExpectedReply checks the marks at both ends and the length byte and never
    // looks at the sender, so its default of 1 plays no part.
    Exchange exchange = link.ask(compensationTemperatureQuery(), {.function = kAaMark}, wait);
    const std::optional<float> value = temperatureIn(passedReply(exchange));
    return answerOf(link, std::move(exchange), value);
}

Answer<std::uint8_t> writeSlaveAddress(BusLink& link, std::uint8_t oldAddress,
                                       std::uint8_t newAddress, std::chrono::microseconds wait) {
    const std::array<std::uint16_t, 1> value{newAddress};
    const Frame request = writeRequest(oldAddress, kAddressRegister, value);
    Exchange exchange = link.ask(
        request,
        {.function = kWriteMultipleRegisters, .sender = oldAddress, .alsoFrom = newAddress}, wait);
    const std::optional<std::uint8_t> sender = echoSender(exchange, request);
    return answerOf(link, std::move(exchange), sender);
}

Answer<std::uint8_t> writeLine(BusLink& link, std::uint8_t slave, const LineChoice& line,
                               std::chrono::microseconds wait) {
    // The values stand in register order from kParityRegister on: parity code, address, baud code.
    // The rate must be one baudCodeOf has a code for, as its result is dereferenced untested.
    const std::array<std::uint16_t, kCommRegisterCount> values{
        static_cast<std::uint16_t>(line.parity), slave,
        static_cast<std::uint16_t>(*baudCodeOf(line.baudRate))};
    const Frame request = writeRequest(slave, kParityRegister, values);
    Exchange exchange =
        link.ask(request, {.function = kWriteMultipleRegisters, .sender = slave}, wait);
    const std::optional<std::uint8_t> sender = echoSender(exchange, request);
    return answerOf(link, std::move(exchange), sender);
}

Answer<DeviceIdentification> readDeviceIdentification(BusLink& link, std::uint8_t slave,
                                                      std::uint8_t firstObject,
                                                      std::chrono::microseconds wait) {
    const Frame request = deviceIdentificationRequest(slave, firstObject);
    Exchange exchange =
        link.ask(request, {.function = kEncapsulatedInterface, .sender = slave}, wait);
    std::optional<DeviceIdentification> value =
        deviceIdentificationIn(passedReply(exchange), request);
    return answerOf(link, std::move(exchange), std::move(value));
}

Answer<std::vector<std::uint8_t>> readServerId(BusLink& link, std::uint8_t slave,
                                               std::chrono::microseconds wait) {
    Exchange exchange =
        link.ask(reportServerIdRequest(slave), {.function = kReportServerId, .sender = slave}, wait);
    std::optional<std::vector<std::uint8_t>> value = serverIdIn(passedReply(exchange), slave);
    return answerOf(link, std::move(exchange), std::move(value));
}

}  // namespace orvell::cli
