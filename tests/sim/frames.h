#pragma once

#include <initializer_list>

#include "sim/rtu_frame.h"

namespace orvell::sim::test {

// A frame with its CRC appended.
inline Bytes with_crc(std::initializer_list<std::uint8_t> body) {
    Bytes frame(body);
    append_crc(frame);
    return frame;
}

}  // namespace orvell::sim::test
