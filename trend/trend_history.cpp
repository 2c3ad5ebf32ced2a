/*
 * Files readings by instrument address and bounds what is kept, both in number and in age. Values
 * and gaps take the same path through add(), which appends, trims that one series by count and at
 * intervals trims every series by age.
 */
#include "trend/trend_history.h"

#include <algorithm>

namespace orvell {

void TrendHistory::record(std::uint8_t address, std::int64_t timeMs, float value) {
    add(address, {timeMs, value});
}

void TrendHistory::recordGap(std::uint8_t address, std::int64_t timeMs) {
    add(address, {timeMs, std::nullopt});
}

const TrendSeries* TrendHistory::find(std::uint8_t address) const {
    const auto found = series_.find(address);
    return found == series_.end() ? nullptr : &found->second;
}

std::optional<std::int64_t> TrendHistory::oldestMs() const {
    std::optional<std::int64_t> oldest;
    // Reading [0] needs a series that isn't empty. add() appends as soon as it creates one, and
    // neither of its trims takes the last reading.
    for (const auto& entry : series_) {
        oldest = std::min(oldest.value_or(entry.second[0].timeMs), entry.second[0].timeMs);
    }
    return oldest;
}

std::size_t TrendHistory::readings() const {
    std::size_t total = 0;
    for (const auto& entry : series_) {
        total += entry.second.size();
    }
    return total;
}

void TrendHistory::add(std::uint8_t address, TrendSample sample) {
    ++revision_;
    newestMs_ = std::max(newestMs_.value_or(sample.timeMs), sample.timeMs);
    TrendSeries& series = series_[address];
    series.append(sample);
    if (series.size() > kMaxReadings) {
        series.dropOldest(series.size() - kMaxReadings);
    }
    // Checked once every kDropEvery readings, for every series: an instrument no
    // longer polled still loses what is older than the span.
    if (revision_ % kDropEvery == 0) {
        // Age is measured from the newest time recorded, not from a clock, so a history that gets
        // no readings loses none.
        const std::int64_t cut = *newestMs_ - kSpan.count();
        for (auto& entry : series_) {
            entry.second.dropBefore(cut);
        }
    }
}

}  // namespace orvell
