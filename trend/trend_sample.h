#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace orvell {

// One reading of an instrument: when it was read and what it read. A poll that
// went unanswered is kept as a reading without a value, so that a line drawn
// through the readings breaks there.
struct TrendSample {
    std::int64_t timeMs = 0;  // milliseconds since the epoch
    std::optional<float> value{};
    bool operator==(const TrendSample&) const = default;
};

// The lowest and highest value of some readings; `gap` when one of them went
// unanswered. Readings none of which has a value have neither.
struct MinMax {
    float low = 0;
    float high = 0;
    bool hasValue = false;
    bool gap = false;

    void add(const std::optional<float>& value) {
        if (value) {
            add(MinMax{*value, *value, true, false});
        } else {
            gap = true;
        }
    }
    void add(const MinMax& other) {
        gap = gap || other.gap;
        if (!other.hasValue) {
            return;
        }
        low = hasValue ? std::min(low, other.low) : other.low;
        high = hasValue ? std::max(high, other.high) : other.high;
        hasValue = true;
    }
    bool operator==(const MinMax&) const = default;
};

// The readings that fall into one pixel column of a plot. A column without
// readings has neither a value nor a gap.
using PixelColumn = MinMax;

}  // namespace orvell
