#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "modbus/frames.h"

namespace orvell {

// Register requests as an operator asks for them, numbers as typed: built when
// the Modbus standard allows them, refused with the reason otherwise.
struct CheckedRequest {
    std::optional<Frame> frame{};  // the request, when it is within the limits
    std::string refusal{};         // otherwise one line naming the fault
};

// A read of `count` registers from `first` in `table` (function 0x03 or
// 0x04): a device address 1 to 247, 1 to 125 registers, none past 65535.
CheckedRequest checkedReadRequest(long long slave, RegisterTable table, long long first,
                                  long long count);

// The function a write goes by: 0x06 writes one register, 0x10 one or more
// (the pressure transmitters take 0x10 only).
enum class WriteFunction : std::uint8_t { Single, Multiple };

// A write of `values` from `first`: a device address 1 to 247, one value for
// 0x06, 1 to 123 for 0x10, none past register 65535.
CheckedRequest checkedWriteRequest(long long slave, long long first,
                                   std::span<const std::uint16_t> values, WriteFunction function);

}  // namespace orvell
