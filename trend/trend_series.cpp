#include "trend/trend_series.h"

#include <algorithm>
#include <cmath>

namespace orvell {

void TrendSeries::append(TrendSample sample) {
    if (sample.value && !std::isfinite(*sample.value)) {
        sample.value.reset();
    }
    if (samples_.empty()) {
        // No run in use holds a reading from before.
        originMs_ = sample.timeMs;
    } else {
        sample.timeMs = std::max(sample.timeMs, samples_.back().timeMs);
    }
    samples_.push_back(sample);
    MinMax one;
    one.add(sample.value);
    minMaxRuns_.push(one);
    momentRuns_.push(momentsOf(sample));
}

void TrendSeries::dropBefore(std::int64_t timeMs) {
    const std::size_t before = firstAtOrAfter(timeMs);
    if (before > 1) {
        dropOldest(before - 1);
    }
}

void TrendSeries::dropOldest(std::size_t count) {
    count = std::min(count, samples_.size());
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(count));
    minMaxRuns_.dropOldest(count);
    momentRuns_.dropOldest(count);
}

Moments TrendSeries::momentsOf(const TrendSample& sample) const {
    return Moments::of(static_cast<double>(sample.timeMs - originMs_) / 60000.0, sample.value);
}

MinMax TrendSeries::minMax(std::size_t first, std::size_t end) const {
    MinMax found;
    minMaxRuns_.addTo(found, first, end,
                      [this](MinMax& into, std::size_t k) { into.add(samples_[k].value); });
    return found;
}

Moments TrendSeries::moments(std::size_t first, std::size_t end) const {
    Moments found;
    momentRuns_.addTo(found, first, end,
                      [this](Moments& into, std::size_t k) { into.add(momentsOf(samples_[k])); });
    return found;
}

std::optional<TrendSample> TrendSeries::lastValue() const {
    const auto found = std::find_if(samples_.rbegin(), samples_.rend(),
                                    [](const TrendSample& s) { return s.value.has_value(); });
    if (found == samples_.rend()) {
        return std::nullopt;
    }
    return *found;
}

std::size_t TrendSeries::firstAtOrAfter(std::int64_t timeMs, std::size_t from,
                                        std::size_t guess) const {
    // Looks first `guess` readings on, then in strides doubling from there until
    // one ends at or after `timeMs`, then within that stride: where the guess is
    // right, two readings side by side are all it reads.
    std::size_t stride = std::max<std::size_t>(guess, 1);
    while (from + stride < samples_.size() && samples_[from + stride].timeMs < timeMs) {
        from += stride;
        stride *= 2;
    }
    std::size_t end = std::min(from + stride, samples_.size());
    if (end > from && samples_[end - 1].timeMs < timeMs) {
        return end;
    }
    const auto found = std::lower_bound(
        samples_.begin() + static_cast<std::ptrdiff_t>(from),
        samples_.begin() + static_cast<std::ptrdiff_t>(end), timeMs,
        [](const TrendSample& s, std::int64_t t) { return s.timeMs < t; });
    return static_cast<std::size_t>(found - samples_.begin());
}

std::vector<PixelColumn> TrendSeries::pixelColumns(std::int64_t fromMs, std::int64_t toMs,
                                                   int columns) const {
    std::vector<PixelColumn> out(static_cast<std::size_t>(std::max(columns, 0)));
    if (columns <= 0 || toMs <= fromMs) {
        return out;
    }
    const double width = static_cast<double>(toMs - fromMs) / columns;
    std::size_t first = firstAtOrAfter(fromMs);
    std::size_t guess = 1;
    for (int c = 0; c < columns; ++c) {
        // The last column takes in a reading at `toMs`, the newest when following.
        const auto endMs =
            c + 1 == columns ? toMs + 1 : fromMs + static_cast<std::int64_t>((c + 1) * width);
        // The readings a column holds are much the same from one to the next.
        const std::size_t end = firstAtOrAfter(endMs, first, guess);
        out[static_cast<std::size_t>(c)] = minMax(first, end);
        guess = end - first;
        first = end;
    }
    return out;
}

}  // namespace orvell
