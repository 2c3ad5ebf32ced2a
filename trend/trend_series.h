#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "trend/min_max_levels.h"
#include "trend/trend_sample.h"

namespace orvell {

// The readings of one instrument in the order of their times, with the lowest
// and highest of runs of them (MinMaxLevels), so that a pixel column is found
// from a few runs however many readings it spans: drawing costs about the same
// whatever the length of the history.
class TrendSeries {
  public:
    // A reading older than the newest is taken as at the newest's time, so
    // that the times never go back; a value that is no number (a float
    // register holding NaN or infinity) is kept as no value.
    void append(TrendSample sample);
    // Drops the readings before `timeMs` but the newest of them, from which the
    // line comes into a span that starts at `timeMs`.
    void dropBefore(std::int64_t timeMs);
    // Drops the oldest `count` readings (all there are, at most).
    void dropOldest(std::size_t count);

    std::size_t size() const { return samples_.size(); }
    bool empty() const { return samples_.empty(); }
    const TrendSample& operator[](std::size_t k) const { return samples_[k]; }
    const TrendSample& back() const { return samples_.back(); }
    // The last reading that has a value.
    std::optional<TrendSample> lastValue() const;

    // The position of the first reading at or after `timeMs`.
    std::size_t firstAtOrAfter(std::int64_t timeMs) const { return firstAtOrAfter(timeMs, 0, 1); }
    // The readings from `fromMs` up to and including `toMs`, in `columns`
    // columns of equal width.
    std::vector<PixelColumn> pixelColumns(std::int64_t fromMs, std::int64_t toMs,
                                          int columns) const;

  private:
    // The same, looking no earlier than position `from` and first at `guess`
    // readings after it.
    std::size_t firstAtOrAfter(std::int64_t timeMs, std::size_t from, std::size_t guess) const;

    std::deque<TrendSample> samples_;
    MinMaxLevels levels_;
};

}  // namespace orvell
