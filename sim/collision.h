#pragma once

#include <cstddef>
#include <vector>

#include "sim/bus_model.h"
#include "sim/rtu_frame.h"

namespace orvell::sim {

// Two transmitters that drive the line at once, the later one starting `offset` bytes into the
// first one's transmission: where both send the same bit it arrives as sent; where they differ,
// the receiver sees a 0 (the line is taken as a wired AND, the simplest rule that is the same
// every time). Where only one of them sends, its bytes arrive as sent, since the idle line reads
// as ones. Two different replies sent together thus arrive as one frame whose CRC fails; two
// equal ones arrive intact.
Bytes collide(const Bytes& first, const Bytes& later, std::size_t offset);

// The replies of transmitters at one address to one request collide where they overlap on the
// line: a reply that starts while an earlier one is still being sent (its bytes each taking the
// earlier one's character time) goes into it at the byte it started on. A reply that starts
// after the other has ended keeps to itself.
std::vector<Transmission> collideOverlapping(std::vector<Transmission> replies);

}  // namespace orvell::sim
