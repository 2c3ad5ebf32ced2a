#pragma once

#include <chrono>
#include <cstdint>

#include "cli/bus_link.h"
#include "cli/line_choice.h"

namespace orvell::cli {

// The requests the tool sends, each with the frame-test filter that takes the
// expected reply and the same frames the window sends.

// The primary value (registers 0x0000-0x0001). While scanning, any sender's
// reply is taken in, so that a late one is recognised as such.
Exchange askPrimaryValue(BusLink& link, std::uint8_t slave, std::chrono::microseconds wait,
                         bool scanning = false);
// Parity code, slave address and baud code (registers 0x0002-0x0004).
Exchange askCommRegisters(BusLink& link, std::uint8_t slave, std::chrono::microseconds wait);
// The compensation temperature: the AA query, which the instrument that last
// heard a Modbus request addressed to it answers. `slave` is that instrument.
Exchange askTemperature(BusLink& link, std::uint8_t slave, std::chrono::microseconds wait);
// Register 0x0003 of `oldAddress` gets `newAddress`; the echo comes from the
// new address.
Exchange writeSlaveAddress(BusLink& link, std::uint8_t oldAddress, std::uint8_t newAddress,
                           std::chrono::microseconds wait);
// Registers 0x0002-0x0004: the parity and baud codes of `line`, and the
// instrument's own address, so that it stays as it is.
Exchange writeLine(BusLink& link, std::uint8_t slave, const LineChoice& line,
                   std::chrono::microseconds wait);

}  // namespace orvell::cli
