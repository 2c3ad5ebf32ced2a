#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvell::bench {

using Bytes = std::vector<std::uint8_t>;

// The bytes followed by their CRC, low byte first.
Bytes withCrc(Bytes bytes);

// One round of a shared bus: a master reads holding registers of two devices
// (2 and 10 registers), input registers (4) and coils (16) of others, writes a
// register by 0x06 and three by 0x10, gets an exception, asks the AA query and
// polls an address where no device answers.
inline constexpr std::size_t kSharedBusRoundFrames = 17;
Bytes sharedBusRound();

}  // namespace orvell::bench
