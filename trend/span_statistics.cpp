#include "trend/span_statistics.h"

#include <algorithm>

namespace orvell {

std::optional<SpanStatistics> spanStatistics(const TrendSeries& series, std::int64_t fromMs,
                                             std::int64_t toMs) {
    SpanStatistics stats;
    const std::size_t first = series.firstAtOrAfter(fromMs);
    std::size_t end = first;
    double sum = 0;
    double sumTimes = 0;  // minutes since fromMs, kept small for the sums of squares
    for (; end < series.size() && series[end].timeMs <= toMs; ++end) {
        const TrendSample& s = series[end];
        if (!s.value) {
            ++stats.unanswered;
            continue;
        }
        const float v = *s.value;
        stats.minimum = stats.readings == 0 ? v : std::min(stats.minimum, v);
        stats.maximum = stats.readings == 0 ? v : std::max(stats.maximum, v);
        ++stats.readings;
        sum += v;
        sumTimes += static_cast<double>(s.timeMs - fromMs) / 60000.0;
    }
    if (stats.readings == 0) {
        return std::nullopt;
    }
    const auto n = static_cast<double>(stats.readings);
    stats.mean = sum / n;
    // Centred on the means, so that the sums do not cancel.
    const double meanTime = sumTimes / n;
    double spread = 0;
    double together = 0;
    for (std::size_t k = first; k < end; ++k) {
        const TrendSample& s = series[k];
        if (s.value) {
            const double dt = static_cast<double>(s.timeMs - fromMs) / 60000.0 - meanTime;
            spread += dt * dt;
            together += dt * (*s.value - stats.mean);
        }
    }
    stats.changePerMinute = spread > 0 ? together / spread : 0;
    return stats;
}

}  // namespace orvell
