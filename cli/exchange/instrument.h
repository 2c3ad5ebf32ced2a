#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/arguments/line_choice.h"
#include "cli/exchange/bus_link.h"
#include "cli/exchange/replies.h"
#include "cli/exchange/reply_verdict.h"
#include "modbus/device_identification.h"

namespace orvell::cli {

// The requests the tool sends, each with the reply it waits for, and what the
// reply says: the value it holds, or the verdict that names why there is none.
template <typename Value>
struct Answer {
    std::optional<Value> value;
    ReplyVerdict verdict;
    Exchange exchange;
};

// The answer to an exchange whose reply said `value`, or nothing; the link's
// trace is told the verdict.
template <typename Value>
Answer<Value> answerOf(BusLink& link, Exchange exchange, std::optional<Value> value) {
    const ReplyVerdict verdict = judgeExchange(exchange, value.has_value());
    link.judged(verdict);
    return {std::move(value), verdict, std::move(exchange)};
}

// The primary value (registers 0x0000-0x0001).
Answer<float> readPrimaryValue(BusLink& link, std::uint8_t slave, std::chrono::microseconds wait,
                               Listen listen = Listen::UntilReply);
// Parity code, slave address and baud code (registers 0x0002-0x0004).
Answer<CommRegisters> readCommRegisters(BusLink& link, std::uint8_t slave,
                                        std::chrono::microseconds wait,
                                        Listen listen = Listen::UntilReply);
// The compensation temperature: the AA query, which carries no address and is
// answered by the instrument that last heard a Modbus request addressed to it.
Answer<float> readTemperature(BusLink& link, std::chrono::microseconds wait);
// Register 0x0003 of `oldAddress` gets `newAddress`. The echo comes from the
// old address on most devices (they move after the reply) and from the new one
// on others; either is the write taken. The value is the echo's sender.
Answer<std::uint8_t> writeSlaveAddress(BusLink& link, std::uint8_t oldAddress,
                                       std::uint8_t newAddress, std::chrono::microseconds wait);
// Registers 0x0002-0x0004: the parity and baud codes of `line`, and the
// instrument's own address, so that it stays as it is. The value is the echo's sender.
Answer<std::uint8_t> writeLine(BusLink& link, std::uint8_t slave, const LineChoice& line,
                               std::chrono::microseconds wait);

// Read device identification, the basic objects from `firstObject` on (0x2B/0x0E).
Answer<DeviceIdentification> readDeviceIdentification(BusLink& link, std::uint8_t slave,
                                                      std::uint8_t firstObject,
                                                      std::chrono::microseconds wait);
// Report server ID (0x11): the bytes the reply carries.
Answer<std::vector<std::uint8_t>> readServerId(BusLink& link, std::uint8_t slave,
                                               std::chrono::microseconds wait);

}  // namespace orvell::cli
