#pragma once

#include <cstdint>
#include <optional>

#include "trend/trend_series.h"

namespace orvell {

// A pressure-hold test: a line held at pressure for a while, judged by how far
// the instrument's value drops from its first reading to its last. The window's
// page and `orvell-cli hold` both judge by this.
struct HoldSettings {
    std::int64_t durationMs = 60'000;
    // The drop allowed, in the value's own unit or, with percentOfStart, in
    // per cent of the start value.
    double maxDrop = 0;
    bool percentOfStart = false;
};

enum class HoldVerdict { Passed, Failed, NotJudged };

// Where a hold test stands.
struct HoldFigures {
    std::optional<float> startValue{};  // the first reading with a value
    std::optional<float> lastValue{};
    double drop = 0;         // start less last: positive when the value fell
    double allowedDrop = 0;  // in the value's own unit
    double ratePerMinute = 0;  // the change a minute, of the line that fits the readings best
    std::size_t polls = 0;
    std::size_t unanswered = 0;
    std::int64_t elapsedMs = 0;
};

// The verdict on what a test has seen: not judged when more than a tenth of
// its polls went unanswered or none was answered; otherwise failed when the
// value dropped by more than allowed. A test stopped early is failed if it has
// dropped too far already, else not judged.
HoldVerdict holdVerdict(const HoldFigures& figures, bool stoppedEarly);

// The readings of one hold test, from its start on.
class HoldTest {
  public:
    HoldTest(HoldSettings settings, std::int64_t startMs);

    const HoldSettings& settings() const { return settings_; }
    std::int64_t startMs() const { return startMs_; }
    std::int64_t endMs() const { return startMs_ + settings_.durationMs; }
    // A poll's result: its time, and its value unless it went unanswered.
    void add(TrendSample reading);
    const TrendSeries& readings() const { return readings_; }

    HoldFigures figures(std::int64_t nowMs) const;
    std::int64_t timeLeftMs(std::int64_t nowMs) const;
    bool over(std::int64_t nowMs) const { return nowMs >= endMs(); }

  private:
    HoldSettings settings_;
    std::int64_t startMs_;
    TrendSeries readings_;
};

}  // namespace orvell
