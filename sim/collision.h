#pragma once

#include <vector>

#include "sim/bus_model.h"
#include "sim/rtu_frame.h"

namespace orvell::sim {

// Two transmitters that drive the line at once: where both send the same bit
// it arrives as sent; where they differ, the receiver sees a 0 (the line is
// taken as a wired AND, the simplest rule that is the same every time). The
// longer transmission's tail arrives as it was sent. Two different replies
// thus arrive as one frame whose CRC fails; two equal ones arrive intact.
Bytes collide(const Bytes& a, const Bytes& b);

// The replies of transmitters at one address to one request start together
// and collide into one transmission; a reply that starts later (a delay
// fault) keeps to itself.
std::vector<Transmission> collideSimultaneous(std::vector<Transmission> replies);

}  // namespace orvell::sim
