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

    // Adds to `into` the readings from position `first` on, in order: those up to
    // `end` (not included) for which `inside(k)` holds of the reading at position
    // k, which once false stays false for every later one. `singles(into, from,
    // to)` adds the readings inside from position `from` up to `to` one by one
    // and returns the position after the last one it added. Returns the same.
    template <typename Inside, typename Singles>
    std::size_t addTo(Summary& into, std::size_t first, std::size_t end, const Inside& inside,
                      const Singles& singles) const {
        std::size_t k = first;
        while (k < end) {
            // Counted from the first reading ever added, as the runs are.
            const std::size_t toRun = (kFinestRun - (dropped_ + k) % kFinestRun) % kFinestRun;
            if (toRun > 0) {
                const std::size_t stop = std::min(end, k + toRun);
                k = singles(into, k, stop);
                if (k < stop) {
                    return k;
                }
                continue;
            }
            const std::size_t taken = addRun(into, k, end, inside);
            if (taken == 0) {
                // Not even the shortest run fits: what is left inside is shorter.
                return singles(into, k, std::min(end, k + kFinestRun));
            }
            k += taken;
        }
        return k;
    }

  private:
    // Adds to `into` the widest run that starts at position `k` (where one of the
    // finest starts), ends by `end` and whose last reading is inside; returns the
    // readings it holds, 0 when no run does. A run that starts at or after the
    // oldest reading kept has lost none, and one that ends by the newest is whole.
    template <typename Inside>
    std::size_t addRun(Summary& into, std::size_t k, std::size_t end, const Inside& inside) const {
        const std::size_t at = dropped_ + k;
        const std::size_t widest =
            std::min<std::size_t>(kLevels - 1, std::countr_zero(at / kFinestRun));
        // From the shortest up, as what a shorter run leaves out a longer one
        // does too, and the shorter's last reading is the nearer in memory.
        std::size_t fits = 0;  // the levels that do
        while (fits <= widest && (kFinestRun << fits) <= end - k &&
               inside(k + (kFinestRun << fits) - 1)) {
            ++fits;
        }
        if (fits == 0) {
            return 0;
        }
        const std::size_t length = kFinestRun << (fits - 1);
        const Level& runs = levels_[fits - 1];
        into.add(runs.runs[at / length - runs.first]);
        return length;
    }

    struct Level {
        std::size_t first = 0;  // the number of the run at the front, counted from the first ever
        std::deque<Summary> runs;
    };

    std::array<Level, kLevels> levels_;
    std::size_t dropped_ = 0;  // readings gone at the oldest end
    std::size_t added_ = 0;    // readings ever added
};

}  // namespace orvell
