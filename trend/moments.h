#pragma once

#include <cstddef>
#include <optional>

namespace orvell {

// The count, mean time and mean value of some readings that have a value, and
// their sums of squares and of products about those means: what their mean and
// the slope of the straight line that fits them best (least squares) come from.
// Two of them merge into that of the readings of both (the pairwise update of
// Chan, Golub and LeVeque), which keeps the sums about the means and so loses no
// precision where the times or values lie far from zero and close together.
struct Moments {
    std::size_t count = 0;
    double meanMinutes = 0;
    double meanValue = 0;
    double timeSquares = 0;  // the sum of (t - meanMinutes)^2
    double products = 0;     // the sum of (t - meanMinutes) (v - meanValue)

    // One reading at `minutes` (from any fixed origin); empty without a value.
    static Moments of(double minutes, const std::optional<float>& value);
    void add(const Moments& other);
    // The slope of the least-squares line, per minute; 0 without readings at two
    // different times.
    double slope() const { return timeSquares > 0 ? products / timeSquares : 0; }
};

}  // namespace orvell
