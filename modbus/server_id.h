#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "modbus/frames.h"

namespace orvell {

// Report server ID (function 0x11): addr 11 CRC, 4 bytes.
Frame reportServerIdRequest(std::uint8_t slave);

// Whether `frame` is such a request (its CRC is not looked at).
bool isReportServerIdRequest(std::span<const std::uint8_t> frame);

// The bytes a whole reply from `slave` carries (CRC checked by whoever found
// the frame): addr 11 N, then N bytes (the server ID, its run indicator and
// whatever the device adds), N at least one and ending exactly at the CRC.
// Nothing for anything else.
std::optional<std::vector<std::uint8_t>> serverIdIn(std::span<const std::uint8_t> reply,
                                                    std::uint8_t slave);

}  // namespace orvell
