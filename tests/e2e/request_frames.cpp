/*
 * Spells out the requests the tests expect: address, function, start register and register count,
 * closed by the simulator's CRC. For address 1 the primary value read becomes 01 03 00 00 00 02 C4
 * 0B.
 */
#include "tests/e2e/request_frames.h"

namespace e2e {

namespace {

Bytes withCrc(Bytes frame) {
    orvell::sim::appendCrc(frame);
    return frame;
}

}  // namespace

Bytes primaryValueRead(std::uint8_t address) {
    return withCrc({address, 0x03, 0x00, 0x00, 0x00, 0x02});
}

Bytes commParamsRead(std::uint8_t address) {
    return withCrc({address, 0x03, 0x00, 0x02, 0x00, 0x03});
}

std::vector<Bytes> probes(int first, int last) {
    std::vector<Bytes> frames;
    for (int address = first; address <= last; ++address) {
        frames.push_back(primaryValueRead(static_cast<std::uint8_t>(address)));
    }
    return frames;
}

}  // namespace e2e
