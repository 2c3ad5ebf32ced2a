#pragma once

#include <cstdint>
#include <string>

#include "sim/rtu_frame.h"

namespace orvell::sim {

enum class Direction {
    Received,  // a frame the master sent
    Sent,      // bytes the bus sent: a reply, noise included, or a flood
    Dropped,   // received bytes that formed no frame before the line fell silent
    PlcSent,   // a request of the PLC the bus plays beside the master
};

// One entry of the bus's traffic log. The time is the monotonic clock (CLOCK_MONOTONIC) in ms:
// when the frame's last byte arrived, or when the last byte went out.
struct FrameRecord {
    std::int64_t timeMs = 0;
    Direction direction = Direction::Received;
    Bytes bytes;

    bool operator==(const FrameRecord&) const = default;
};

// One line of the log file: time, "rx", "tx", "drop" or "plc", the bytes in hexadecimal, e.g.
// "812345678 rx 01 03 00 00 00 02 C4 0B".
std::string formatRecord(const FrameRecord& record);

}  // namespace orvell::sim
