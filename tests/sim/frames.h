#pragma once

#include <initializer_list>

#include "sim/rtu_frame.h"

namespace orvell::sim::test {

// A frame with its CRC appended.
inline Bytes withCrc(std::initializer_list<std::uint8_t> body) {
    Bytes frame(body);
    appendCrc(frame);
    return frame;
}

}  // namespace orvell::sim::test
