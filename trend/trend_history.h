#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include "trend/trend_series.h"

namespace orvell {

// Every reading of every instrument since recording began, one series per slave
// address. It keeps the last kSpan (24 hours) and drops what is older; at the
// fastest poll (one reading every 300 ms of one instrument, and the monitor's
// every 2 s) that is well under kMaxReadings a series, its bound whatever the
// times it is given. Plain data: the caller keeps it on one thread.
class TrendHistory {
  public:
    static constexpr std::chrono::milliseconds kSpan = std::chrono::hours(24);
    static constexpr std::size_t kMaxReadings = 24 * 3600 * 5;  // five a second

    // A value read from `address` at `timeMs`.
    void record(std::uint8_t address, std::int64_t timeMs, float value);
    // A poll of `address` at `timeMs` that went unanswered.
    void recordGap(std::uint8_t address, std::int64_t timeMs);
    void clear() {
        series_.clear();
        newestMs_.reset();
        ++revision_;
    }

    const std::map<std::uint8_t, TrendSeries>& series() const { return series_; }
    const TrendSeries* find(std::uint8_t address) const;
    // The newest time recorded, of any instrument.
    std::optional<std::int64_t> newestMs() const { return newestMs_; }
    // The oldest time kept, of any instrument.
    std::optional<std::int64_t> oldestMs() const;
    std::size_t readings() const;
    // Counts the readings recorded: a view redraws when it has changed.
    std::uint64_t revision() const { return revision_; }

  private:
    static constexpr std::uint64_t kDropEvery = 64;

    void add(std::uint8_t address, TrendSample sample);

    std::map<std::uint8_t, TrendSeries> series_;
    std::optional<std::int64_t> newestMs_;
    std::uint64_t revision_ = 0;
};

}  // namespace orvell
