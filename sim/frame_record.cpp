/*
 * Writes a traffic log entry as one line of text: the time, a short tag for the direction, then
 * the bytes.
 */
#include "sim/frame_record.h"

namespace orvell::sim {

namespace {

const char* directionName(Direction direction) {
    switch (direction) {
        case Direction::Received:
            return "rx";
        case Direction::Sent:
            return "tx";
        case Direction::Dropped:
            return "drop";
        case Direction::PlcSent:
            return "plc";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

}  // namespace

std::string formatRecord(const FrameRecord& record) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line = std::to_string(record.timeMs) + ' ' + directionName(record.direction);
    for (const std::uint8_t byte : record.bytes) {
        line += ' ';
        // The high half comes first and small values keep their zero: 0x0B gives "0B".
        line += kHex[byte >> 4];
        line += kHex[byte & 0x0F];
    }
    return line;
}

}  // namespace orvell::sim
