/*
 * Turns the polls of a hold test into figures and those into a verdict. Readings are only stored
 * as they come; figures() recomputes everything from them for the time given, and holdVerdict()
 * needs nothing but its result and whether the test was cut short.
 */
#include "trend/hold_test.h"

#include <algorithm>
#include <cmath>

#include "trend/span_statistics.h"

namespace orvell {

HoldVerdict holdVerdict(const HoldFigures& figures, bool stoppedEarly) {
    const bool droppedTooFar = figures.startValue && figures.drop > figures.allowedDrop;
    // Checked before the drop, so too many silent polls outweigh a failure. Of 20 polls, 2
    // unanswered are still judged, 3 are not.
    if (figures.polls == 0 || !figures.startValue || figures.unanswered * 10 > figures.polls) {
        return HoldVerdict::NotJudged;
    }
    if (droppedTooFar) {
        return HoldVerdict::Failed;
    }
    return stoppedEarly ? HoldVerdict::NotJudged : HoldVerdict::Passed;
}

HoldTest::HoldTest(HoldSettings settings, std::int64_t startMs)
    : settings_(settings), startMs_(startMs) {}

void HoldTest::add(TrendSample reading) {
    readings_.append(reading);
}

HoldFigures HoldTest::figures(std::int64_t nowMs) const {
    HoldFigures figures;
    figures.elapsedMs = std::clamp<std::int64_t>(nowMs - startMs_, 0, settings_.durationMs);
    figures.polls = readings_.size();
    // The span reaches past the planned end when nowMs does, which takes in a late last reading.
    const auto stats = spanStatistics(readings_, startMs_, std::max(nowMs, endMs()));
    figures.unanswered = figures.polls - (stats ? stats->readings : 0);
    for (std::size_t k = 0; k < readings_.size() && !figures.startValue; ++k) {
        figures.startValue = readings_[k].value;
    }
    const std::optional<TrendSample> last = readings_.lastValue();
    figures.lastValue = last ? last->value : std::nullopt;
    if (figures.startValue) {
        figures.drop = double{*figures.startValue} - double{*figures.lastValue};
        figures.ratePerMinute = stats->changePerMinute;
    }
    // Taking the magnitude keeps the allowance positive: 5 per cent of a start at -200 allows 10.
    figures.allowedDrop = settings_.percentOfStart
                              ? settings_.maxDrop / 100.0 * std::fabs(figures.startValue.value_or(0))
                              : settings_.maxDrop;
    return figures;
}

std::int64_t HoldTest::timeLeftMs(std::int64_t nowMs) const {
    return std::max<std::int64_t>(0, endMs() - nowMs);
}

}  // namespace orvell
