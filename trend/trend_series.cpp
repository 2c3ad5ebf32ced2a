#include "trend/trend_series.h"

#include <algorithm>
#include <cmath>

namespace orvell {

void TrendSeries::append(TrendSample sample) {
    if (sample.value && !std::isfinite(*sample.value)) {
        sample.value.reset();
    }
    if (!samples_.empty()) {
        sample.timeMs = std::max(sample.timeMs, samples_.back().timeMs);
    }
    if (samples_.size() % kBlock == 0) {
        blocks_.push_back({});
    }
    samples_.push_back(sample);
    Block& block = blocks_.back();
    if (!sample.value) {
        block.gap = true;
    } else if (!block.hasValue) {
        block.low = block.high = *sample.value;
        block.hasValue = true;
    } else {
        block.low = std::min(block.low, *sample.value);
        block.high = std::max(block.high, *sample.value);
    }
}

void TrendSeries::dropBefore(std::int64_t timeMs) {
    while (samples_.size() > kBlock && samples_[kBlock - 1].timeMs < timeMs) {
        dropOldestRun();
    }
}

void TrendSeries::dropOldestRun() {
    if (samples_.size() > kBlock) {
        samples_.erase(samples_.begin(), samples_.begin() + kBlock);
        blocks_.pop_front();
    }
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
    const auto found =
        std::lower_bound(samples_.begin(), samples_.end(), timeMs,
                         [](const TrendSample& s, std::int64_t t) { return s.timeMs < t; });
    return static_cast<std::size_t>(found - samples_.begin());
}

void TrendSeries::fold(PixelColumn& column, const Block& block) {
    column.gap = column.gap || block.gap;
    if (!block.hasValue) {
        return;
    }
    if (!column.hasValue) {
        column.low = block.low;
        column.high = block.high;
        column.hasValue = true;
    } else {
        column.low = std::min(column.low, block.low);
        column.high = std::max(column.high, block.high);
    }
}

std::vector<PixelColumn> TrendSeries::pixelColumns(std::int64_t fromMs, std::int64_t toMs,
                                                   int columns) const {
    std::vector<PixelColumn> out(static_cast<std::size_t>(std::max(columns, 0)));
    if (columns <= 0 || toMs <= fromMs) {
        return out;
    }
    const double width = static_cast<double>(toMs - fromMs) / columns;
    for (int c = 0; c < columns; ++c) {
        const auto start = fromMs + static_cast<std::int64_t>(c * width);
        // The last column takes in a reading at `toMs`, the newest when following.
        const auto end =
            c + 1 == columns ? toMs + 1 : fromMs + static_cast<std::int64_t>((c + 1) * width);
        PixelColumn& column = out[static_cast<std::size_t>(c)];
        std::size_t k = firstAtOrAfter(start);
        while (k < samples_.size() && samples_[k].timeMs < end) {
            const std::size_t blockEnd = k + kBlock;
            if (k % kBlock == 0 && blockEnd <= samples_.size() &&
                samples_[blockEnd - 1].timeMs < end) {
                fold(column, blocks_[k / kBlock]);
                k = blockEnd;
                continue;
            }
            const TrendSample& s = samples_[k];
            Block one;
            one.gap = !s.value;
            one.hasValue = s.value.has_value();
            one.low = one.high = s.value.value_or(0);
            fold(column, one);
            ++k;
        }
    }
    return out;
}

}  // namespace orvell
