#include "cli/exchange/instrument.h"

#include <array>

#include "modbus/frames.h"
#include "modbus/registers.h"

namespace orvell::cli {

namespace {

Expectation readFrom(std::uint8_t slave) {
    return {.function = kReadHoldingRegisters, .sender = slave};
}

// The sender of an echo of a write of `count` registers from `first`.
std::optional<std::uint8_t> echoSender(const Exchange& exchange, std::uint16_t first,
                                       std::uint16_t count) {
    const auto reply = passedReply(exchange);
    if (reply.empty() || !echoesWrite(reply, reply[0], first, count)) {
        return std::nullopt;
    }
    return reply[0];
}

}  // namespace

Answer<float> readPrimaryValue(BusLink& link, std::uint8_t slave, std::chrono::microseconds wait) {
    Exchange exchange = link.ask(primaryValueRequest(slave), readFrom(slave), wait);
    const std::optional<float> value = primaryValueIn(passedReply(exchange), slave);
    return answerOf(std::move(exchange), value);
}

Answer<CommRegisters> readCommRegisters(BusLink& link, std::uint8_t slave,
                                        std::chrono::microseconds wait) {
    Exchange exchange =
        link.ask(readRequest(slave, kParityRegister, kCommRegisterCount), readFrom(slave), wait);
    const std::optional<CommRegisters> value = commRegistersIn(passedReply(exchange), slave);
    return answerOf(std::move(exchange), value);
}

Answer<float> readTemperature(BusLink& link, std::chrono::microseconds wait) {
    Exchange exchange = link.ask(compensationTemperatureQuery(), {.function = kAaMark}, wait);
    const std::optional<float> value = temperatureIn(passedReply(exchange));
    return answerOf(std::move(exchange), value);
}

Answer<std::uint8_t> writeSlaveAddress(BusLink& link, std::uint8_t oldAddress,
                                       std::uint8_t newAddress, std::chrono::microseconds wait) {
    const std::array<std::uint16_t, 1> value{newAddress};
    Exchange exchange = link.ask(
        writeRequest(oldAddress, kAddressRegister, value),
        {.function = kWriteMultipleRegisters, .sender = oldAddress, .alsoFrom = newAddress}, wait);
    const std::optional<std::uint8_t> sender = echoSender(exchange, kAddressRegister, 1);
    return answerOf(std::move(exchange), sender);
}

Answer<std::uint8_t> writeLine(BusLink& link, std::uint8_t slave, const LineChoice& line,
                               std::chrono::microseconds wait) {
    const std::array<std::uint16_t, kCommRegisterCount> values{
        static_cast<std::uint16_t>(line.parity), slave,
        static_cast<std::uint16_t>(*baudCodeOf(line.baudRate))};
    Exchange exchange = link.ask(writeRequest(slave, kParityRegister, values),
                                 {.function = kWriteMultipleRegisters, .sender = slave}, wait);
    const std::optional<std::uint8_t> sender =
        echoSender(exchange, kParityRegister, kCommRegisterCount);
    return answerOf(std::move(exchange), sender);
}

}  // namespace orvell::cli
