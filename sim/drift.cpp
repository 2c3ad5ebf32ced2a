#include "sim/drift.h"

#include <cmath>
#include <numbers>

namespace orvell::sim {

namespace {

constexpr double kSwingShare = 0.005;
constexpr double kNoiseShare = 0.0005;
constexpr double kSwingPeriodMs = 60'000.0;

}  // namespace

float driftingPressure(float base, std::int64_t nowMs, double phase, double noise) {
    // Scaled by |base| + 1 so that a base of zero still moves.
    const double scale = std::fabs(double{base}) + 1.0;
    const double angle =
        2.0 * std::numbers::pi * static_cast<double>(nowMs) / kSwingPeriodMs + phase;
    const double value = base + kSwingShare * scale * std::sin(angle) + kNoiseShare * scale * noise;
    return static_cast<float>(value);
}

}  // namespace orvell::sim
