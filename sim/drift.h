#pragma once

#include <cstdint>

namespace orvell::sim {

// The primary value of a transmitter at a moment: a slow swing of half a percent around its base
// pressure, one cycle a minute, plus noise of a twentieth of a percent. `phase` keeps the swings
// of different transmitters apart; `noise` is a draw from -1 to 1.
float driftingPressure(float base, std::int64_t nowMs, double phase, double noise);

}  // namespace orvell::sim
