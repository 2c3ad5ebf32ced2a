/*
 * Feeds HoldTest made-up polls and checks its figures and the verdict that holdVerdict draws from
 * them. heldLine turns a HoldCase into a steadily changing line, for the table of verdicts and for
 * the check of single figures; the last test adds its readings by hand. Times are counted from
 * kStart and passed in, so nothing waits on a clock.
 */
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "trend/hold_test.h"

namespace orvell {
namespace {

constexpr std::int64_t kStart = 1'800'000'000'000;

struct HoldCase {
    std::string name;
    HoldSettings settings;
    double fallPerMinute;  // of the readings, one every 6 s over 2 minutes
    int unansweredEvery;   // 0: all answered
    // Empty for a hold that runs its full duration; otherwise polling ends here and holdVerdict is
    // told of the early stop.
    std::optional<std::int64_t> stoppedAfterMs;
    HoldVerdict verdict;
};

// A line at 200 that falls steadily, polled every 6 s.
HoldTest heldLine(const HoldCase& c) {
    HoldTest test(c.settings, kStart);
    const std::int64_t end = c.stoppedAfterMs.value_or(c.settings.durationMs);
    // The end counts too: 120'000 ms gives k = 0 to 20, a stop at 60'000 gives 11 polls.
    for (int k = 0; k * 6000 <= end; ++k) {
        // The first poll is answered, as k = 0 leaves remainder 0. Every 10 skips k = 1 and 11;
        // every 7 skips 1, 8 and 15.
        const bool answered = c.unansweredEvery == 0 || k % c.unansweredEvery != 1;
        test.add({kStart + k * 6000, answered ? std::optional<float>(static_cast<float>(
                                                     200.0 - c.fallPerMinute * k / 10.0))
                                              : std::nullopt});
    }
    return test;
}

TEST(HoldTest, Verdicts) {
    const HoldSettings twoMinutes{120'000, 1.0, false};
    const HoldSettings onePerCent{120'000, 1.0, true};  // 2.0 of 200
    // Over two minutes the rate counts double: 0.45 drops 0.9 and 0.55 drops 1.1 against 1.0
    // allowed; in per cent, 0.9 drops 1.8 and 1.1 drops 2.2 against 2.0. The last case drops 3.0
    // in its one minute, so it fails though stopped early.
    const HoldCase cases[] = {
        {"steady", twoMinutes, 0.0, 0, {}, HoldVerdict::Passed},
        {"falls within the drop allowed", twoMinutes, 0.45, 0, {}, HoldVerdict::Passed},
        {"falls beyond it", twoMinutes, 0.55, 0, {}, HoldVerdict::Failed},
        {"rises", twoMinutes, -5.0, 0, {}, HoldVerdict::Passed},
        {"per cent: within", onePerCent, 0.9, 0, {}, HoldVerdict::Passed},
        {"per cent: beyond", onePerCent, 1.1, 0, {}, HoldVerdict::Failed},
        // 21 polls: 3 of them unanswered is more than a tenth, 2 is not.
        {"a tenth unanswered, and a little less", twoMinutes, 0.0, 10, {}, HoldVerdict::Passed},
        {"more than a tenth unanswered", twoMinutes, 0.0, 7, {}, HoldVerdict::NotJudged},
        {"more than a tenth unanswered and falling", twoMinutes, 5.0, 7, {}, HoldVerdict::NotJudged},
        {"stopped early while holding", twoMinutes, 0.0, 0, 60'000, HoldVerdict::NotJudged},
        {"stopped early having dropped too far", twoMinutes, 3.0, 0, 60'000, HoldVerdict::Failed},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HoldTest test = heldLine(c);
        const std::int64_t now = kStart + c.stoppedAfterMs.value_or(c.settings.durationMs);
        EXPECT_EQ(holdVerdict(test.figures(now), c.stoppedAfterMs.has_value()), c.verdict);
    }
}

TEST(HoldTest, Figures) {
    const HoldTest test =
        heldLine({"", {120'000, 2.0, true}, 0.5, 10, {}, HoldVerdict::Passed});
    // Asked at half time though the polls run to 120 s: the counts and the last value take in all
    // that was added, while elapsed and remaining time follow the argument.
    const HoldFigures figures = test.figures(kStart + 60'000);
    EXPECT_EQ(figures.polls, 21U);
    EXPECT_EQ(figures.unanswered, 2U);
    EXPECT_EQ(figures.startValue, 200.0F);
    EXPECT_FLOAT_EQ(*figures.lastValue, 199.0F);
    EXPECT_NEAR(figures.drop, 1.0, 1e-4);
    EXPECT_NEAR(figures.allowedDrop, 4.0, 1e-9);
    EXPECT_NEAR(figures.ratePerMinute, -0.5, 1e-4);
    EXPECT_EQ(figures.elapsedMs, 60'000);
    EXPECT_EQ(test.timeLeftMs(kStart + 60'000), 60'000);
    EXPECT_EQ(test.timeLeftMs(kStart + 500'000), 0);
    EXPECT_FALSE(test.over(kStart + 119'999));
    EXPECT_TRUE(test.over(kStart + 120'000));
}

// The first poll unanswered: the start value is the first that came. None at
// all: nothing to judge.
TEST(HoldTest, StartsFromTheFirstValueAndJudgesNothingWithoutOne) {
    HoldTest test({60'000, 1.0, false}, kStart);
    EXPECT_EQ(holdVerdict(test.figures(kStart + 60'000), false), HoldVerdict::NotJudged);
    test.add({kStart, std::nullopt});
    EXPECT_EQ(holdVerdict(test.figures(kStart + 60'000), false), HoldVerdict::NotJudged);
    for (int k = 1; k <= 20; ++k) {
        test.add({kStart + k * 3000, 50.0F + static_cast<float>(k)});
    }
    const HoldFigures figures = test.figures(kStart + 60'000);
    EXPECT_EQ(figures.startValue, 51.0F);
    EXPECT_EQ(figures.unanswered, 1U);
    // From 51 at k = 1 to 70 at k = 20: a rise makes the drop negative, which passes.
    EXPECT_NEAR(figures.drop, -19.0, 1e-6);
    EXPECT_EQ(holdVerdict(figures, false), HoldVerdict::Passed);
}

}  // namespace
}  // namespace orvell
