/*
 * Writes and checks the two-byte fields of RTU frames, where the CRC goes low byte first and other
 * words high byte first.
 */
#include "sim/rtu_frame.h"

#include "modbus/crc.h"

namespace orvell::sim {

void appendCrc(Bytes& frame) {
    // Computed before either push, so that the CRC does not cover itself.
    const std::uint16_t crc = orvell::crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool crcMatches(std::span<const std::uint8_t> frame) {
    // Also keeps the subtraction below from wrapping round.
    if (frame.size() < 4) {
        return false;
    }
    const std::size_t body = frame.size() - 2;
    const std::uint16_t crc = orvell::crc16(frame.data(), body);
    return frame[body] == (crc & 0xFFU) && frame[body + 1] == (crc >> 8);
}

void appendU16(Bytes& frame, std::uint16_t value) {
    frame.push_back(static_cast<std::uint8_t>(value >> 8));
    frame.push_back(static_cast<std::uint8_t>(value & 0xFFU));
}

}  // namespace orvell::sim
