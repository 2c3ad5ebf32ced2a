/*
 * Builds the byte stream for decoder measurements by joining request and reply frames in bus
 * order, with withCrc sealing the frames spelled out by hand.
 */
#include "bench/shared_bus_round.h"

#include "modbus/crc.h"
#include "modbus/frames.h"

namespace orvell::bench {

Bytes withCrc(Bytes bytes) {
    const std::uint16_t crc = orvell::crc16(bytes.data(), bytes.size());
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

Bytes sharedBusRound() {
    const std::vector<std::uint16_t> line{2, 17, 6};
    Bytes ten{0x11, 0x03, 0x14};
    // Three header bytes plus the 0x14 = 20 data bytes of 10 registers make 23; withCrc brings the
    // frame to 25.
    ten.resize(23, 0x01);
    const Bytes frames[kSharedBusRoundFrames] = {
        orvell::readRequest(3, 0x0000, 2),
        withCrc({0x03, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00}),
        orvell::readRequest(17, 0x0100, 10),
        withCrc(ten),
        orvell::readRequest(42, 0x0010, 4, orvell::RegisterTable::Input),
        withCrc({0x2A, 0x04, 0x08, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04}),
        withCrc({0x09, 0x01, 0x00, 0x00, 0x00, 0x10}),
        withCrc({0x09, 0x01, 0x02, 0xCD, 0x01}),
        orvell::writeSingleRequest(3, 0x0003, 5),
        orvell::writeSingleRequest(3, 0x0003, 5),
        orvell::writeRequest(17, 0x0002, line),
        withCrc({0x11, 0x10, 0x00, 0x02, 0x00, 0x03}),
        orvell::readRequest(120, 0x0400, 2),
        withCrc({0x78, 0x83, 0x02}),
        orvell::compensationTemperatureQuery(),
        {0xAA, 0x08, 0x0B, 0x00, 0x00, 0xAC, 0x41, 0xAA},
        orvell::readRequest(200, 0x0000, 2),
    };
    Bytes round;
    for (const Bytes& frame : frames) {
        // No separator or length goes between frames.
        round.insert(round.end(), frame.begin(), frame.end());
    }
    return round;
}

}  // namespace orvell::bench
