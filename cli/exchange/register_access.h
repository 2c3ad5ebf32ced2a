#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cli/exchange/bus_link.h"
#include "cli/exchange/instrument.h"
#include "modbus/frame_fields.h"
#include "modbus/frames.h"

namespace orvell::cli {

// Any register of any device: requests built and checked by the protocol core
// (modbus/register_request.h), each with the reply it waits for.

Answer<std::vector<std::uint16_t>> readRegisters(BusLink& link, const Frame& request,
                                                 std::chrono::microseconds wait);
// The value is the range the echo repeats.
Answer<RegisterRange> writeRegisters(BusLink& link, const Frame& request,
                                     std::chrono::microseconds wait);

}  // namespace orvell::cli
