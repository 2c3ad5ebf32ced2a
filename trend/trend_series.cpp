/*
 * Keeps the samples and two sets of run summaries in step: append() and dropOldest() change all
 * three, so a position means the same reading in each. Queries by time find positions by binary
 * search, which relies on append() never letting times go back. The runs then add whole blocks,
 * and the lambdas handed to them add the single readings at the ends.
 */
#include "trend/trend_series.h"

#include <algorithm>
#include <cmath>

namespace orvell {

void TrendSeries::append(TrendSample sample) {
    // One NaN or infinity would spoil the means of every run it is added to.
    if (sample.value && !std::isfinite(*sample.value)) {
        sample.value.reset();
    }
    // The runs' moments count minutes from the origin, so it may move only while nothing is kept.
    // If ten readings came and all went, their unfinished run also takes the new ones, but addTo()
    // starts at reading ten and never uses that run.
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
    // With readings at 10, 20 and 30 and a cut at 25, `before` is 2 and one reading goes, leaving
    // 20. A cut past the newest still leaves that one.
    if (before > 1) {
        dropOldest(before - 1);
    }
}

void TrendSeries::dropOldest(std::size_t count) {
    // Limited before the runs see it, so their count of dropped readings can't pass the count
    // added.
    count = std::min(count, samples_.size());
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(count));
    minMaxRuns_.dropOldest(count);
    momentRuns_.dropOldest(count);
}

Moments TrendSeries::momentsOf(const TrendSample& sample) const {
    // Subtracted as integers first, so no precision is lost on large epoch times.
    return Moments::of(static_cast<double>(sample.timeMs - originMs_) / 60000.0, sample.value);
}

std::size_t TrendSeries::addMinMax(MinMax& into, std::size_t first, std::int64_t beforeMs) const {
    // Time alone sets the limit here, so the end is the whole series. As times never go back, a
    // run whose last reading is before `beforeMs` lies wholly before it.
    return minMaxRuns_.addTo(
        into, first, samples_.size(),
        [this, beforeMs](std::size_t k) { return samples_[k].timeMs < beforeMs; },
        [this, beforeMs](MinMax& found, std::size_t from, std::size_t to) {
            // Kept apart from `found` while the readings are added, where the
            // compiler keeps it in registers.
            MinMax added;
            auto reading = samples_.begin() + static_cast<std::ptrdiff_t>(from);
            for (; from < to && reading->timeMs < beforeMs; ++from, ++reading) {
                added.add(reading->value);
            }
            found.add(added);
            // A position short of `to` tells addTo() that the limit was reached.
            return from;
        });
}

Moments TrendSeries::moments(std::size_t first, std::size_t end) const {
    Moments found;
    // Positions already bound the range, so every reading up to `end` counts as inside.
    momentRuns_.addTo(
        found, first, end, [](std::size_t) { return true; },
        [this](Moments& into, std::size_t from, std::size_t to) {
            auto reading = samples_.begin() + static_cast<std::ptrdiff_t>(from);
            for (; from < to; ++from, ++reading) {
                into.add(momentsOf(*reading));
            }
            return to;
        });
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

std::size_t TrendSeries::firstAtOrAfter(std::int64_t timeMs) const {
    // Gives size() when every reading is earlier, which callers can use as an end position.
    const auto found = std::lower_bound(
        samples_.begin(), samples_.end(), timeMs,
        [](const TrendSample& s, std::int64_t t) { return s.timeMs < t; });
    return static_cast<std::size_t>(found - samples_.begin());
}

std::vector<PixelColumn> TrendSeries::pixelColumns(std::int64_t fromMs, std::int64_t toMs,
                                                   int columns) const {
    // A negative count would turn into a huge size without the max.
    std::vector<PixelColumn> out(static_cast<std::size_t>(std::max(columns, 0)));
    if (columns <= 0 || toMs <= fromMs) {
        return out;
    }
    // Ends are worked out from fromMs each time, so rounding doesn't build up: 1000 ms in 3
    // columns end at 333, 666 and, for the last, 1001. With more columns than milliseconds some
    // ends coincide and those columns stay empty.
    const double width = static_cast<double>(toMs - fromMs) / columns;
    // Each column takes the readings on from where the previous one stopped, up
    // to its end: no search for where a column ends.
    std::size_t next = firstAtOrAfter(fromMs);
    for (int c = 0; c < columns; ++c) {
        // The last column takes in a reading at `toMs`, the newest when following.
        const auto endMs =
            c + 1 == columns ? toMs + 1 : fromMs + static_cast<std::int64_t>((c + 1) * width);
        next = addMinMax(out[static_cast<std::size_t>(c)], next, endMs);
    }
    return out;
}

}  // namespace orvell
