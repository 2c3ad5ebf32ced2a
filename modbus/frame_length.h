#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orvell {

// The length of a Modbus RTU frame, address and CRC included, as its function
// code tells it: `fixed` bytes, plus the byte count the frame carries at
// `byteCountAt`, when it carries one.
struct FrameLength {
    std::size_t fixed = 0;
    std::optional<std::size_t> byteCountAt{};
    bool operator==(const FrameLength&) const = default;
};

// No RTU frame is longer.
inline constexpr std::size_t kLongestRtuFrame = 256;

// Requests of the register and bit functions (0x01 to 0x06, 0x0F, 0x10):
// nothing for any other function, whose length its code alone does not tell.
std::optional<FrameLength> requestLength(std::uint8_t function);

// Replies to those functions, and exception replies to any function.
std::optional<FrameLength> replyLength(std::uint8_t function);

}  // namespace orvell
