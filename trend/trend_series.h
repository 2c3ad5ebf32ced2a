#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace orvell {

// One reading of an instrument: when it was read and what it read. A poll that
// went unanswered is kept as a reading without a value, so that a line drawn
// through the readings breaks there.
struct TrendSample {
    std::int64_t timeMs = 0;  // milliseconds since the epoch
    std::optional<float> value{};
    bool operator==(const TrendSample&) const = default;
};

// The lowest and highest value of the readings that fall into one pixel column
// of a plot; `gap` when one of them went unanswered. A column without readings
// has neither.
struct PixelColumn {
    float low = 0;
    float high = 0;
    bool hasValue = false;
    bool gap = false;
    bool operator==(const PixelColumn&) const = default;
};

// The readings of one instrument in the order of their times. Alongside them
// it keeps, for each run of kBlock readings, their lowest and highest value, so
// that a column is found from whole runs once it spans more than one: drawing
// costs about the same whatever the length of the history.
class TrendSeries {
  public:
    static constexpr std::size_t kBlock = 64;

    // A reading older than the newest is taken as at the newest's time, so
    // that the times never go back; a value that is no number (a float
    // register holding NaN or infinity) is kept as no value.
    void append(TrendSample sample);
    // Drops the oldest readings, whole runs at a time, while a run ends before
    // `timeMs`; the readings since `timeMs` are all kept.
    void dropBefore(std::int64_t timeMs);
    // Drops the oldest run of kBlock readings, when there is more than one run.
    void dropOldestRun();

    std::size_t size() const { return samples_.size(); }
    bool empty() const { return samples_.empty(); }
    const TrendSample& operator[](std::size_t k) const { return samples_[k]; }
    const TrendSample& back() const { return samples_.back(); }
    // The last reading that has a value.
    std::optional<TrendSample> lastValue() const;

    // The position of the first reading at or after `timeMs`.
    std::size_t firstAtOrAfter(std::int64_t timeMs) const;
    // The readings from `fromMs` up to and including `toMs`, in `columns`
    // columns of equal width.
    std::vector<PixelColumn> pixelColumns(std::int64_t fromMs, std::int64_t toMs,
                                         int columns) const;

  private:
    struct Block {
        float low = 0;
        float high = 0;
        bool hasValue = false;
        bool gap = false;
    };
    static void fold(PixelColumn& column, const Block& block);

    std::deque<TrendSample> samples_;
    std::deque<Block> blocks_;  // block k holds samples_[k * kBlock ...]
};

}  // namespace orvell
