#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvell {

// Whether frames of `function` are ones the decoder of a bus does not take
// apart: a code below the exception bit whose frame length the code alone
// does not tell (frame_length.h), such as diagnostics (0x08), a read and write
// of registers at once (0x17) or the encapsulated interface (0x2B).
bool isOtherFunction(std::uint8_t function);

// The length of the frame of such a function that begins at the first of
// `bytes`: a device address, the function, and the first CRC that closes
// them (a CRC of 0 stays 0 over zero bytes that may follow, a line driver's
// turnaround). 0 when none does.
std::size_t otherFunctionFrame(std::span<const std::uint8_t> bytes);

}  // namespace orvell
