/*
 * Turns a span of time, both ends included, into a range of positions, and fills the figures from
 * that range's moments and from the lowest and highest found in the same span. A reversed span
 * holds no readings and gives nothing.
 */
#include "trend/span_statistics.h"

#include <algorithm>

namespace orvell {

std::optional<SpanStatistics> spanStatistics(const TrendSeries& series, std::int64_t fromMs,
                                             std::int64_t toMs) {
    const std::size_t first = series.firstAtOrAfter(fromMs);
    // Times are whole milliseconds, so toMs + 1 takes in the readings at toMs itself. The max
    // keeps end - first from wrapping when toMs lies before fromMs.
    const std::size_t end = std::max(first, series.firstAtOrAfter(toMs + 1));
    const Moments moments = series.moments(first, end);
    if (moments.count == 0) {
        return std::nullopt;
    }
    MinMax range;
    series.addMinMax(range, first, toMs + 1);
    SpanStatistics stats;
    stats.readings = moments.count;
    stats.unanswered = end - first - moments.count;
    stats.minimum = range.low;
    stats.maximum = range.high;
    stats.mean = moments.meanValue;
    stats.changePerMinute = moments.slope();
    return stats;
}

}  // namespace orvell
