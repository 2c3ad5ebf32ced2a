#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>

#include "trend/trend_sample.h"

namespace orvell {

// The lowest and highest of a sequence of readings, kept for runs of 16, 32,
// 64, ... readings, each run starting at a multiple of its length counted from
// the first reading ever added. The lowest and highest of any stretch of the
// readings are then taken from a few runs, the widest that fit, and at most
// fifteen single readings at either end: the cost grows with the logarithm of the
// stretch, not its length. Readings leave at the oldest end; a run that has
// lost some of them is not used again.
class MinMaxLevels {
  public:
    static constexpr std::size_t kFinestRun = 16;
    static constexpr std::size_t kLevels = 15;  // runs of 16 up to 16 << 14 = 262,144 readings

    // The reading after the newest.
    void push(const std::optional<float>& value);
    // The oldest `count` readings are gone.
    void dropOldest(std::size_t count);
    // Adds to `into` the readings at positions `first` up to `end` (not
    // included) of `readings`, which holds the readings kept here in order.
    void addTo(MinMax& into, std::size_t first, std::size_t end,
               const std::deque<TrendSample>& readings) const;

  private:
    struct Level {
        std::size_t first = 0;  // the number of the run at the front, counted from the first ever
        std::deque<MinMax> runs;
    };

    std::array<Level, kLevels> levels_;
    std::size_t dropped_ = 0;  // readings gone at the oldest end
    std::size_t added_ = 0;    // readings ever added
};

}  // namespace orvell
