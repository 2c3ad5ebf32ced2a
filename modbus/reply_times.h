#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

namespace orvell {

// The reply times of one device over a listening session: their median and
// the worst. They are counted in steps of kStep, so that a session of any
// length holds one count for each step its times fall on, not every time.
class ReplyTimes {
  public:
    // Far finer than the bursts in which adapters hand replies over.
    static constexpr std::chrono::microseconds kStep{10};

    void add(std::chrono::microseconds time);

    std::size_t count() const { return count_; }
    // The middle time, or the mean of the two middle ones, each taken at the
    // start of its step; none before the first reply.
    std::optional<std::chrono::microseconds> median() const;
    // The longest time, as it was.
    std::optional<std::chrono::microseconds> worst() const;

  private:
    // The start of the step holding the k-th shortest time, k from 0.
    std::chrono::microseconds nth(std::size_t k) const;

    std::map<std::int64_t, std::size_t> steps_;  // step number: times on it
    std::size_t count_ = 0;
    std::chrono::microseconds worst_{};
};

}  // namespace orvell
