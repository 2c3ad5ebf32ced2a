#pragma once

#include <cstdint>
#include <optional>

#include "trend/trend_series.h"

namespace orvell {

// What the readings of one instrument in a span of time say: their lowest,
// highest and mean value and how fast they change, the slope of the straight
// line that fits them best (least squares), per minute. Unanswered polls count
// in `unanswered` and in none of the figures.
struct SpanStatistics {
    std::size_t readings = 0;  // with a value
    std::size_t unanswered = 0;
    float minimum = 0;
    float maximum = 0;
    double mean = 0;
    double changePerMinute = 0;  // 0 with fewer than two readings at two times
};

// The readings of `series` from `fromMs` up to and including `toMs`; nothing
// when none of them has a value. Taken from the series' runs: a few of them and
// at most a run's length of single readings at either end, however long the span.
std::optional<SpanStatistics> spanStatistics(const TrendSeries& series, std::int64_t fromMs,
                                             std::int64_t toMs);

}  // namespace orvell
