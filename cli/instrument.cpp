/*
 * Pairs each request frame with the filter that lets its reply through, and hands both to the link
 * with the wait. Nothing is decoded here: the caller gets the raw exchange. The reads and the line
 * write expect the address they were sent to, while the address write expects the new one.
 */
#include "cli/instrument.h"

#include <array>

#include "modbus/frames.h"
#include "modbus/registers.h"

namespace orvell::cli {

namespace {

// One address serves as both target and monitored address. Search state 1 widens what the filter
// takes in, and `pending` tells it which kind of reply is due.
FilterInputs expecting(std::uint8_t slave, RequestCode pending, bool scanning = false) {
    return {.targetAddress = slave,
            .searchState = static_cast<std::uint8_t>(scanning ? 1 : 0),
            .pending = pending,
            .monitoredAddress = slave};
}

}  // namespace

Exchange askPrimaryValue(BusLink& link, std::uint8_t slave, std::chrono::microseconds wait,
                         bool scanning) {
    return link.ask(primaryValueRequest(slave),
                    expecting(slave, RequestCode::PollPrimaryValue, scanning), wait);
}

Exchange askCommRegisters(BusLink& link, std::uint8_t slave, std::chrono::microseconds wait) {
    return link.ask(readRequest(slave, kParityRegister, kCommRegisterCount),
                    expecting(slave, RequestCode::ReadCommParams), wait);
}

Exchange askTemperature(BusLink& link, std::uint8_t slave, std::chrono::microseconds wait) {
    // The query is built without an address, so `slave` goes into the filter alone and does not
    // choose who answers.
    return link.ask(compensationTemperatureQuery(),
                    expecting(slave, RequestCode::PollCompensationTemperature), wait);
}

Exchange writeSlaveAddress(BusLink& link, std::uint8_t oldAddress, std::uint8_t newAddress,
                           std::chrono::microseconds wait) {
    const std::array<std::uint16_t, 1> value{newAddress};
    // The echo comes from the new address, a refusal from the old one.
    return link.ask(writeRequest(oldAddress, kAddressRegister, value),
                    expecting(newAddress, RequestCode::WriteSlaveAddress, true), wait);
}

Exchange writeLine(BusLink& link, std::uint8_t slave, const LineChoice& line,
                   std::chrono::microseconds wait) {
    // The order is that of the registers from kParityRegister on: parity, address, baud code. The
    // baud code is dereferenced untested, so the caller must pass a baud rate that has one.
    const std::array<std::uint16_t, kCommRegisterCount> values{
        static_cast<std::uint16_t>(line.parity), slave,
        static_cast<std::uint16_t>(*baudCodeOf(line.baudRate))};
    return link.ask(writeRequest(slave, kParityRegister, values),
                    expecting(slave, RequestCode::WriteCommParams), wait);
}

}  // namespace orvell::cli
