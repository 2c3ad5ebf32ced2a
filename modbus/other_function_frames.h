#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvell {

// Whether frames of `function` are ones the decoder of a bus does not take
// apart: a code below the exception bit whose frame length the code alone
// does not tell (frame_length.h), such as diagnostics (0x08), a read and
// write of registers at once (0x17) or the encapsulated interface (0x2B).
bool isOtherFunction(std::uint8_t function);

// Bytes that lie between two frame boundaries (the end of a frame or a
// silence, and the start of the next frame or a silence) taken as frames of
// such functions, back to back: each from a device address, its function,
// and closed by its CRC. The lengths of those frames, in order, when they
// cover every byte; none otherwise.
std::vector<std::size_t> otherFunctionFrames(std::span<const std::uint8_t> run);

}  // namespace orvell
