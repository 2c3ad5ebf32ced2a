#include "trend/min_max_levels.h"

#include <algorithm>
#include <bit>

namespace orvell {

void MinMaxLevels::push(const std::optional<float>& value) {
    for (std::size_t level = 0; level < kLevels; ++level) {
        const std::size_t length = kFinestRun << level;
        Level& runs = levels_[level];
        if (added_ % length == 0) {
            if (runs.runs.empty()) {
                runs.first = added_ / length;
            }
            runs.runs.emplace_back();
        }
        runs.runs.back().add(value);
    }
    ++added_;
}

void MinMaxLevels::dropOldest(std::size_t count) {
    dropped_ += count;
    for (std::size_t level = 0; level < kLevels; ++level) {
        const std::size_t length = kFinestRun << level;
        Level& runs = levels_[level];
        while (!runs.runs.empty() && (runs.first + 1) * length <= dropped_) {
            runs.runs.pop_front();
            ++runs.first;
        }
    }
}

void MinMaxLevels::addTo(MinMax& into, std::size_t first, std::size_t end,
                         const std::deque<TrendSample>& readings) const {
    std::size_t k = first;
    while (k < end) {
        // Counted from the first reading ever added, as the runs are.
        const std::size_t at = dropped_ + k;
        if (at % kFinestRun != 0 || end - k < kFinestRun) {
            into.add(readings[k].value);
            ++k;
            continue;
        }
        // The widest run that starts here and ends by `end`. It starts at or
        // after the oldest reading kept, so it has lost none, and it ends by the
        // newest, so it is whole.
        auto level = std::min<std::size_t>(kLevels - 1, std::countr_zero(at / kFinestRun));
        while ((kFinestRun << level) > end - k) {
            --level;
        }
        const std::size_t length = kFinestRun << level;
        const Level& runs = levels_[level];
        into.add(runs.runs[at / length - runs.first]);
        k += length;
    }
}

}  // namespace orvell
