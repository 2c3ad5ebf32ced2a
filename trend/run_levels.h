#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <deque>

namespace orvell {

// A summary of a sequence of readings, kept for runs of FinestRun, 2 x FinestRun,
// 4 x FinestRun, ... readings (`Levels` lengths), each run starting at a multiple of
// its length counted from the first reading ever added. The summary of any stretch
// of the readings is then made from a few runs, the widest that fit, and fewer than
// FinestRun single readings at either end: the cost grows with the logarithm of the
// stretch, not its length. Readings leave at the oldest end; a run that has lost
// some of them is not used again.
//
// `Summary` is default-constructed empty, and `a.add(b)` makes `a` the summary of
// a's readings followed by b's.
template <typename Summary, std::size_t FinestRun, std::size_t Levels>
class RunLevels {
  public:
    static constexpr std::size_t kFinestRun = FinestRun;
    static constexpr std::size_t kLevels = Levels;

    // The reading after the newest, summarised alone.
    void push(const Summary& reading) {
        for (std::size_t level = 0; level < kLevels; ++level) {
            const std::size_t length = kFinestRun << level;
            Level& runs = levels_[level];
            if (added_ % length == 0) {
                if (runs.runs.empty()) {
                    runs.first = added_ / length;
                }
                runs.runs.emplace_back();
            }
            runs.runs.back().add(reading);
        }
        ++added_;
    }

    // The oldest `count` readings are gone.
    void dropOldest(std::size_t count) {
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

    // Adds to `into` the readings at positions `first` up to `end` (not
    // included), counted from the oldest kept, in order; `single(into, k)` adds
    // the one at position k.
    template <typename Single>
    void addTo(Summary& into, std::size_t first, std::size_t end, const Single& single) const {
        std::size_t k = first;
        while (k < end) {
            // Counted from the first reading ever added, as the runs are.
            const std::size_t at = dropped_ + k;
            if (at % kFinestRun != 0 || end - k < kFinestRun) {
                single(into, k);
                ++k;
                continue;
            }
            // The widest run that starts here and ends by `end`. It starts at or
            // after the oldest reading kept, so it has lost none, and it ends by
            // the newest, so it is whole.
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

  private:
    struct Level {
        std::size_t first = 0;  // the number of the run at the front, counted from the first ever
        std::deque<Summary> runs;
    };

    std::array<Level, kLevels> levels_;
    std::size_t dropped_ = 0;  // readings gone at the oldest end
    std::size_t added_ = 0;    // readings ever added
};

}  // namespace orvell
