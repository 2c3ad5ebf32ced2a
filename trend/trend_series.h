#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "trend/moments.h"
#include "trend/run_levels.h"
#include "trend/trend_sample.h"

namespace orvell {

// The readings of one instrument in the order of their times, with the lowest
// and highest of runs of them and their moments (RunLevels), so that a pixel
// column and the statistics of a span are found from a few runs however many
// readings they hold: drawing costs about the same whatever the length of the
// history.
class TrendSeries {
  public:
    // Runs of 16, 32, ... 16 << 14 = 262,144 readings for the columns; for the
    // statistics, taken once a line and not once a column, runs from 64 readings
    // up to the same length do, a quarter as many runs.
    using MinMaxRuns = RunLevels<MinMax, 16, 15>;
    using MomentRuns = RunLevels<Moments, 64, 13>;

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
    std::size_t firstAtOrAfter(std::int64_t timeMs) const;
    // Adds to `into` the readings from position `first` on that are before
    // `beforeMs`; returns the position after the last one added.
    std::size_t addMinMax(MinMax& into, std::size_t first, std::int64_t beforeMs) const;
    // The moments of the readings at positions `first` up to `end` (not
    // included), their times in minutes after originMs_.
    Moments moments(std::size_t first, std::size_t end) const;

    // The readings from `fromMs` up to and including `toMs`, in `columns`
    // columns of equal width.
    std::vector<PixelColumn> pixelColumns(std::int64_t fromMs, std::int64_t toMs,
                                          int columns) const;

  private:
    Moments momentsOf(const TrendSample& sample) const;

    std::deque<TrendSample> samples_;
    std::int64_t originMs_ = 0;  // the first reading appended while the series was empty
    MinMaxRuns minMaxRuns_;
    MomentRuns momentRuns_;
};

}  // namespace orvell
