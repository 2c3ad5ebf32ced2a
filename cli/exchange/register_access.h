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

// The registers a reply to the read `request` (function 0x03 or 0x04) carries:
// from its device, to its function, as many as it asked for.
std::optional<std::vector<std::uint16_t>> registersIn(std::span<const std::uint8_t> reply,
                                                      std::span<const std::uint8_t> request);

// Whether a reply is the echo of the write `request` (function 0x06 or 0x10):
// from its device, to its function, the register and value, or the first
// register and count, repeated.
bool echoesRequest(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request);

Answer<std::vector<std::uint16_t>> readRegisters(BusLink& link, const Frame& request,
                                                 std::chrono::microseconds wait);
// The value is the range the echo repeats.
Answer<RegisterRange> writeRegisters(BusLink& link, const Frame& request,
                                     std::chrono::microseconds wait);

}  // namespace orvell::cli
