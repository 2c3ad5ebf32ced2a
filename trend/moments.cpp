#include "trend/moments.h"

namespace orvell {

Moments Moments::of(double minutes, const std::optional<float>& value) {
    if (!value) {
        return {};
    }
    return {1, minutes, double{*value}, 0, 0};
}

void Moments::add(const Moments& other) {
    if (other.count == 0) {
        return;
    }
    if (count == 0) {
        *this = other;
        return;
    }
    const auto n = static_cast<double>(count + other.count);
    const double dt = other.meanMinutes - meanMinutes;
    const double dv = other.meanValue - meanValue;
    // The share of the other's readings in the whole, and the weight the
    // distance between the two means carries in the sums (count x other / n).
    const double share = static_cast<double>(other.count) / n;
    const double weight = static_cast<double>(count) * share;
    timeSquares += other.timeSquares + dt * dt * weight;
    products += other.products + dt * dv * weight;
    meanMinutes += dt * share;
    meanValue += dv * share;
    count += other.count;
}

}  // namespace orvell
