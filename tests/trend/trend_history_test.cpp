#include <cmath>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <random>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "trend/span_statistics.h"
#include "trend/trend_csv.h"
#include "trend/trend_history.h"
#include "trend/trend_view.h"

namespace orvell {
namespace {

constexpr std::int64_t kStart = 1'800'000'000'000;  // ms since the epoch
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kDay = 24 * 60 * kMinute;

TEST(TrendHistory, KeepsEachAddressReadingsAndGapsInOrder) {
    TrendHistory history;
    history.record(3, kStart, 101.5F);
    history.record(17, kStart + 300, 117.25F);
    history.recordGap(3, kStart + 600);
    history.record(3, kStart + 900, 102.0F);

    const TrendSeries* three = history.find(3);
    ASSERT_NE(three, nullptr);
    ASSERT_EQ(three->size(), 3U);
    EXPECT_EQ((*three)[0], (TrendSample{kStart, 101.5F}));
    EXPECT_EQ((*three)[1], (TrendSample{kStart + 600, std::nullopt}));
    EXPECT_EQ((*three)[2], (TrendSample{kStart + 900, 102.0F}));
    EXPECT_EQ(history.find(17)->lastValue(), (TrendSample{kStart + 300, 117.25F}));
    EXPECT_EQ(history.find(42), nullptr);
    EXPECT_EQ(history.newestMs(), kStart + 900);
}

TEST(TrendHistory, ALastGapLeavesTheLastValueShown) {
    TrendHistory history;
    history.record(5, kStart, 7.0F);
    history.recordGap(5, kStart + 1000);
    EXPECT_EQ(history.find(5)->lastValue(), (TrendSample{kStart, 7.0F}));
    history.clear();
    history.recordGap(5, kStart);
    EXPECT_EQ(history.find(5)->lastValue(), std::nullopt);
}

TEST(TrendHistory, AValueThatIsNoNumberIsKeptAsNone) {
    TrendHistory history;
    history.record(5, kStart, NAN);
    history.record(5, kStart + 1, INFINITY);
    history.record(5, kStart + 2, 3.0F);
    EXPECT_EQ((*history.find(5))[0].value, std::nullopt);
    EXPECT_EQ((*history.find(5))[1].value, std::nullopt);
    const auto stats = spanStatistics(*history.find(5), kStart, kStart + 2);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->unanswered, 2U);
    EXPECT_EQ(stats->mean, 3.0);
}

TEST(TrendHistory, ATimeThatGoesBackIsTakenAsTheNewest) {
    TrendHistory history;
    history.record(5, kStart + 1000, 1.0F);
    history.record(5, kStart, 2.0F);
    EXPECT_EQ((*history.find(5))[1].timeMs, kStart + 1000);
}

// 24 instruments polled in turn every 300 ms for 25 hours, fed at speed: each
// keeps at least its last 24 hours and not much more.
TEST(TrendHistory, KeepsTwentyFourHoursOfTwentyFourInstrumentsAndDropsTheOldest) {
    TrendHistory history;
    const std::int64_t end = kStart + 25 * 60 * kMinute;
    std::int64_t t = kStart;
    for (int k = 0; t < end; ++k, t += 300) {
        history.record(static_cast<std::uint8_t>(1 + k % 24), t, static_cast<float>(k % 1000));
    }
    ASSERT_EQ(history.series().size(), 24U);
    const std::int64_t newest = *history.newestMs();
    for (const auto& [address, series] : history.series()) {
        EXPECT_LE(series[0].timeMs, newest - kDay) << "address " << int(address);
        EXPECT_GT(series[0].timeMs, newest - kDay - 2 * 64 * 24 * 300) << "address " << int(address);
    }
    EXPECT_LT(history.readings(), 24U * (kDay / 7200 + 2 * 64));
}

TEST(TrendHistory, ReadingsAtOneTimeStayBoundedToo) {
    TrendHistory history;
    for (std::size_t k = 0; k < TrendHistory::kMaxReadings + 1000; ++k) {
        history.record(9, kStart, 1.0F);
    }
    EXPECT_EQ(history.find(9)->size(), TrendHistory::kMaxReadings);
}

// A series of readings every `stepMs` whose values are given by `value(k)`,
// NaN for an unanswered poll.
template <typename Value>
TrendSeries seriesOf(int count, std::int64_t stepMs, Value value) {
    TrendSeries series;
    for (int k = 0; k < count; ++k) {
        const double v = value(k);
        series.append({kStart + k * stepMs, std::isnan(v) ? std::optional<float>()
                                                          : static_cast<float>(v)});
    }
    return series;
}

TEST(PixelColumns, HoldTheLowestAndHighestOfEachColumnAndItsGaps) {
    // Readings every second: 0, 1, 2, ... with the 25th unanswered; 10 columns of 10 s.
    const TrendSeries series =
        seriesOf(100, 1000, [](int k) { return k == 25 ? NAN : static_cast<double>(k); });
    const std::vector<PixelColumn> columns = series.pixelColumns(kStart, kStart + 99'000, 10);
    ASSERT_EQ(columns.size(), 10U);
    EXPECT_EQ(columns[0], (PixelColumn{0, 9, true, false}));
    EXPECT_EQ(columns[2], (PixelColumn{20, 29, true, true}));
    EXPECT_EQ(columns[9], (PixelColumn{90, 99, true, false}));
}

TEST(PixelColumns, AreEmptyWhereNothingWasRead) {
    const TrendSeries series = seriesOf(3, 10'000, [](int k) { return k; });
    const std::vector<PixelColumn> columns = series.pixelColumns(kStart, kStart + 30'000, 6);
    EXPECT_TRUE(columns[0].hasValue);
    EXPECT_FALSE(columns[1].hasValue);
    EXPECT_FALSE(columns[1].gap);
    EXPECT_TRUE(columns[2].hasValue);
    EXPECT_TRUE(series.pixelColumns(kStart, kStart, 6)[0] == PixelColumn{});
    EXPECT_TRUE(series.pixelColumns(kStart, kStart + 1000, 0).empty());
}

// Takes `reading` into `found` as plainly as can be.
void addPlainly(MinMax& found, const TrendSample& reading) {
    found.gap = found.gap || !reading.value;
    if (reading.value) {
        const float v = *reading.value;
        found.low = found.hasValue ? std::min(found.low, v) : v;
        found.high = found.hasValue ? std::max(found.high, v) : v;
        found.hasValue = true;
    }
}

// The lowest and highest of `series` from `first` up to `end`, one by one.
MinMax directly(const TrendSeries& series, std::size_t first, std::size_t end) {
    MinMax found;
    for (std::size_t k = first; k < end; ++k) {
        addPlainly(found, series[k]);
    }
    return found;
}

// The columns of `series` from `fromMs` to `toMs`, each reading looked at one by one.
std::vector<PixelColumn> columnsDirectly(const TrendSeries& series, std::int64_t fromMs,
                                         std::int64_t toMs, int columns) {
    std::vector<PixelColumn> out(static_cast<std::size_t>(columns));
    const double width = static_cast<double>(toMs - fromMs) / columns;
    std::size_t first = 0;
    for (int c = 0; c < columns; ++c) {
        const auto start = fromMs + static_cast<std::int64_t>(c * width);
        const auto end = c + 1 == columns ? toMs + 1 : fromMs + static_cast<std::int64_t>((c + 1) * width);
        while (first < series.size() && series[first].timeMs < start) {
            ++first;
        }
        std::size_t last = first;
        while (last < series.size() && series[last].timeMs < end) {
            ++last;
        }
        out[static_cast<std::size_t>(c)] = directly(series, first, last);
    }
    return out;
}

// Random readings after `t`: steps of 0 to 2 s, stretches of up to 40 unanswered
// polls.
std::vector<TrendSample> randomReadings(std::mt19937& random, int count, std::int64_t t) {
    std::vector<TrendSample> out;
    int silent = 0;
    for (int k = 0; k < count; ++k) {
        t += std::uniform_int_distribution<std::int64_t>(0, 2000)(random);
        if (silent == 0 && std::uniform_int_distribution<int>(0, 60)(random) == 0) {
            silent = std::uniform_int_distribution<int>(1, 40)(random);
        }
        std::optional<float> value;
        if (silent > 0) {
            --silent;
        } else {
            value = std::uniform_real_distribution<float>(-50, 50)(random);
        }
        out.push_back({t, value});
    }
    return out;
}

// The runs give what the readings one by one give, for every stretch of them,
// also after the oldest went, however many.
TEST(RunLevels, GiveWhatTheReadingsGiveForEveryStretch) {
    std::mt19937 random(7);
    using Levels = TrendSeries::MinMaxRuns;
    constexpr std::size_t kRun = Levels::kFinestRun;
    for (const std::size_t dropped : {std::size_t{0}, std::size_t{1}, kRun - 1, kRun, kRun + 1,
                                      std::size_t{100}, std::size_t{255}, std::size_t{512}}) {
        std::deque<TrendSample> readings;
        Levels levels;
        const auto add = [&](const std::vector<TrendSample>& more) {
            for (const TrendSample& s : more) {
                readings.push_back(s);
                MinMax one;
                addPlainly(one, s);
                levels.push(one);
            }
        };
        const auto singles = [&](MinMax& into, std::size_t from, std::size_t to) {
            for (; from < to; ++from) {
                addPlainly(into, readings[from]);
            }
            return to;
        };
        add(randomReadings(random, 600, kStart));
        readings.erase(readings.begin(), readings.begin() + static_cast<std::ptrdiff_t>(dropped));
        levels.dropOldest(dropped);
        add(randomReadings(random, 100, kStart));
        for (std::size_t first = 0; first < readings.size(); ++first) {
            MinMax expected;  // the readings from `first` to `end`, one by one
            for (std::size_t end = first + 1; end <= readings.size(); ++end) {
                addPlainly(expected, readings[end - 1]);
                MinMax found;
                levels.addTo(found, first, end, [](std::size_t) { return true; }, singles);
                ASSERT_EQ(found, expected) << dropped << " dropped, readings " << first << " to " << end;
            }
        }
    }
}

TEST(PixelColumns, EqualTheReadingsOneByOneAtAnySpanAndWidth) {
    std::mt19937 random(11);
    TrendSeries series;
    for (const TrendSample& s : randomReadings(random, 40'000, kStart)) {
        series.append(s);
    }
    const std::int64_t newest = series.back().timeMs;
    struct Case {
        std::int64_t fromMs;
        std::int64_t toMs;
        int columns;
    };
    for (const Case& c : std::initializer_list<Case>{
             {kStart, newest, 1},                                  // all in one column
             {kStart, newest, 567},                                // the whole history, page wide
             {kStart - kDay, newest + kDay, 1000},                 // wider than the history
             {kStart + 12'345, newest - 999, 333},                 // cut inside runs at both ends
             {newest - 10 * kMinute, newest, 567},                 // following, 10 minutes
             {newest - 10'000, newest, 567},                       // narrower than a reading a column
             {kStart + 5 * kMinute, kStart + 5 * kMinute + 1, 3},  // one millisecond
             {newest + 1, newest + kMinute, 100},                  // after the newest
             {kStart - kMinute, kStart - 1, 100},                  // before the oldest
         }) {
        ASSERT_EQ(series.pixelColumns(c.fromMs, c.toMs, c.columns),
                  columnsDirectly(series, c.fromMs, c.toMs, c.columns))
            << c.fromMs - kStart << " to " << c.toMs - kStart << " ms, " << c.columns << " columns";
    }
}

// At the 24-hour bound the oldest readings go a few at a time, wherever the
// runs begin and end; the columns stay what the readings kept give.
// Three instruments polled in turn every 300 ms for 27 hours, a slow drift and
// noise about 400, one poll in 200 unanswered: the oldest three hours are gone.
// `newest` is the time of the last reading.
TrendHistory pastTheDayBound(std::mt19937::result_type seed, std::int64_t& newest) {
    std::mt19937 random(seed);
    TrendHistory history;
    std::int64_t t = kStart;
    while (t < kStart + kDay + 3 * 60 * kMinute) {
        t += 300;
        const auto address = static_cast<std::uint8_t>(1 + t / 300 % 3);
        if (std::uniform_int_distribution<int>(0, 200)(random) == 0) {
            history.recordGap(address, t);
        } else {
            const double drift = std::sin(static_cast<double>(t - kStart) / 3.6e6);
            history.record(address, t,
                           static_cast<float>(400 + drift +
                                              std::uniform_real_distribution<double>(0, 0.1)(random)));
        }
    }
    newest = t;
    return history;
}

TEST(PixelColumns, EqualTheReadingsOneByOneAtTheDayBound) {
    std::int64_t t = 0;
    const TrendHistory history = pastTheDayBound(13, t);
    for (const auto& [address, series] : history.series()) {
        ASSERT_LE(series[0].timeMs, t - kDay);
        for (const auto& [from, to] : {std::pair{t - kDay, t}, std::pair{series[0].timeMs, t},
                                       std::pair{t - kDay - kMinute, t - kDay + kMinute}}) {
            for (const int columns : {1, 567, 4000}) {
                ASSERT_EQ(series.pixelColumns(from, to, columns), columnsDirectly(series, from, to, columns))
                    << "address " << int(address) << ", " << columns << " columns";
            }
        }
    }
}

TEST(SpanStatistics, OfKnownValues) {
    // A line falling 0.5 a minute, read every 6 s, with every 10th poll unanswered.
    const TrendSeries series = seriesOf(101, 6000, [](int k) {
        return k % 10 == 5 ? NAN : 200.0 - 0.05 * k;
    });
    const auto stats = spanStatistics(series, kStart, kStart + 100 * 6000);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->readings, 91U);
    EXPECT_EQ(stats->unanswered, 10U);
    EXPECT_FLOAT_EQ(stats->maximum, 200.0F);
    EXPECT_FLOAT_EQ(stats->minimum, 195.0F);
    EXPECT_NEAR(stats->mean, 197.5, 1e-4);
    EXPECT_NEAR(stats->changePerMinute, -0.5, 1e-4);
}

TEST(SpanStatistics, OfASpanWithoutValues) {
    const TrendSeries series = seriesOf(10, 1000, [](int k) { return k < 5 ? NAN : 1.0; });
    EXPECT_FALSE(spanStatistics(series, kStart, kStart + 4000));
    EXPECT_FALSE(spanStatistics(series, kStart + 20'000, kStart + 30'000));
    const auto one = spanStatistics(series, kStart + 9000, kStart + 9000);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->readings, 1U);
    EXPECT_EQ(one->changePerMinute, 0);
}

// The statistics of the readings from `fromMs` up to `toMs` as plainly as can
// be: each reading looked at, the slope in a second pass about the means; and
// how many minutes lie between the first and the last reading with a value.
struct Direct {
    SpanStatistics stats;
    double minutes = 0;
};
std::optional<Direct> statisticsDirectly(const TrendSeries& series, std::int64_t fromMs,
                                         std::int64_t toMs) {
    Direct direct;
    SpanStatistics& stats = direct.stats;
    std::vector<std::pair<double, double>> points;  // minutes after fromMs, value
    double sumMinutes = 0;
    double sum = 0;
    for (std::size_t k = 0; k < series.size(); ++k) {
        const TrendSample& s = series[k];
        if (s.timeMs < fromMs || s.timeMs > toMs) {
            continue;
        }
        if (!s.value) {
            ++stats.unanswered;
            continue;
        }
        const float v = *s.value;
        stats.minimum = points.empty() ? v : std::min(stats.minimum, v);
        stats.maximum = points.empty() ? v : std::max(stats.maximum, v);
        points.emplace_back(static_cast<double>(s.timeMs - fromMs) / 60000.0, v);
        sumMinutes += points.back().first;
        sum += v;
    }
    if (points.empty()) {
        return std::nullopt;
    }
    stats.readings = points.size();
    const auto n = static_cast<double>(points.size());
    stats.mean = sum / n;
    double spread = 0;
    double together = 0;
    for (const auto& [minutes, value] : points) {
        spread += (minutes - sumMinutes / n) * (minutes - sumMinutes / n);
        together += (minutes - sumMinutes / n) * (value - stats.mean);
    }
    stats.changePerMinute = spread > 0 ? together / spread : 0;
    direct.minutes = points.back().first - points.front().first;
    return direct;
}

// The statistics of a span from the runs equal those of the readings one by
// one: the counts, lowest and highest exactly. The mean and the change per
// minute are sums of doubles added in another order, so they may differ in their
// last bits: by no more than kClose of the largest value, and of the range of the
// values over the minutes they span. The page shows them as floats to three
// decimals, far coarser than that.
constexpr double kClose = 1e-9;
void expectAsDirectly(const TrendSeries& series, std::int64_t fromMs, std::int64_t toMs) {
    const std::optional<Direct> direct = statisticsDirectly(series, fromMs, toMs);
    const std::optional<SpanStatistics> found = spanStatistics(series, fromMs, toMs);
    ASSERT_EQ(found.has_value(), direct.has_value());
    if (!direct) {
        return;
    }
    const SpanStatistics& expected = direct->stats;
    EXPECT_EQ(found->readings, expected.readings);
    EXPECT_EQ(found->unanswered, expected.unanswered);
    EXPECT_EQ(found->minimum, expected.minimum);
    EXPECT_EQ(found->maximum, expected.maximum);
    const double largest = std::max(std::fabs(expected.minimum), std::fabs(expected.maximum));
    EXPECT_NEAR(found->mean, expected.mean, kClose * largest);
    const double rate =
        direct->minutes > 0 ? (expected.maximum - expected.minimum) / direct->minutes : 0;
    EXPECT_NEAR(found->changePerMinute, expected.changePerMinute, kClose * rate);
}

// Random readings with gaps, about zero and about a level far from it (where
// sums of values cancel), over spans of every kind.
TEST(SpanStatistics, EqualTheReadingsOneByOneAtAnySpan) {
    std::mt19937 random(17);
    const std::vector<TrendSample> readings = randomReadings(random, 40'000, kStart);
    for (const double level : {0.0, 1000.0}) {
        TrendSeries series;
        for (TrendSample s : readings) {
            if (s.value) {
                // A slow drift and small noise about the level.
                s.value = static_cast<float>(level + static_cast<double>(s.timeMs - kStart) * 1e-7 +
                                             *s.value * (level > 0 ? 1e-3 : 1.0));
            }
            series.append(s);
        }
        const std::int64_t newest = series.back().timeMs;
        for (const auto& [from, to] : std::initializer_list<std::pair<std::int64_t, std::int64_t>>{
                 {kStart, newest},                                  // the whole history
                 {kStart - kDay, newest + kDay},                    // wider than the history
                 {kStart + 12'345, newest - 999},                   // cut inside runs at both ends
                 {newest - 10 * kMinute, newest},                   // following, 10 minutes
                 {newest - 10'000, newest},                         // 10 seconds
                 {kStart + 5 * kMinute, kStart + 5 * kMinute + 1},  // one millisecond
                 {readings[20'000].timeMs, readings[20'000].timeMs},  // one time
                 {newest + 1, newest + kMinute},                    // after the newest
                 {kStart - kMinute, kStart - 1},                    // before the oldest
             }) {
            SCOPED_TRACE(::testing::Message() << "level " << level << ", " << from - kStart
                                              << " to " << to - kStart << " ms");
            expectAsDirectly(series, from, to);
        }
    }
}

// At the 24-hour bound the oldest readings go a few at a time, wherever the
// runs begin and end; the statistics stay what the readings kept give.
TEST(SpanStatistics, EqualTheReadingsOneByOneAtTheDayBound) {
    std::int64_t t = 0;
    const TrendHistory history = pastTheDayBound(19, t);
    for (const auto& [address, series] : history.series()) {
        ASSERT_LE(series[0].timeMs, t - kDay);
        for (const auto& [from, to] : {std::pair{t - kDay, t}, std::pair{series[0].timeMs, t},
                                       std::pair{t - kDay - kMinute, t - kDay + kMinute},
                                       std::pair{t - 10 * kMinute, t}}) {
            SCOPED_TRACE(::testing::Message() << "address " << int(address) << ", "
                                              << (t - from) / kMinute << " minutes before the newest");
            expectAsDirectly(series, from, to);
        }
    }
}

TEST(TrendView, FollowsTheNewestUntilZoomedOrPannedAndFollowsAgainOnAsking) {
    TrendView view;
    view.recorded(kStart - kDay, kStart);
    EXPECT_TRUE(view.following());
    EXPECT_EQ(view.toMs(), kStart);
    EXPECT_EQ(view.widthMs(), TrendView::kInitialWidthMs);

    // Zoomed in by half about the middle: the middle stays where it is.
    const std::int64_t middle = kStart - TrendView::kInitialWidthMs / 2;
    view.zoom(0.5, middle);
    EXPECT_FALSE(view.following());
    EXPECT_EQ(view.widthMs(), TrendView::kInitialWidthMs / 2);
    EXPECT_EQ(view.fromMs(), middle - TrendView::kInitialWidthMs / 4);
    EXPECT_EQ(view.toMs(), middle + TrendView::kInitialWidthMs / 4);
    view.recorded(kStart - kDay, kStart + kMinute);
    EXPECT_EQ(view.toMs(), middle + TrendView::kInitialWidthMs / 4);

    view.pan(-kMinute);
    EXPECT_EQ(view.toMs(), middle + TrendView::kInitialWidthMs / 4 - kMinute);
    view.follow();
    EXPECT_TRUE(view.following());
    EXPECT_EQ(view.toMs(), kStart + kMinute);
    EXPECT_EQ(view.widthMs(), TrendView::kInitialWidthMs / 2);
    view.pan(kMinute);
    EXPECT_FALSE(view.following());
}

// Until the operator zooms, the view is as wide as the readings recorded,
// from 10 s to 10 minutes, whether it followed them all along or was panned
// and follows again.
TEST(TrendView, SpansTheRecordingUntilZoomed) {
    struct Case {
        std::int64_t recordedMs;
        std::int64_t widthMs;
    };
    for (const Case& c : std::initializer_list<Case>{{0, TrendView::kNarrowestMs},
                                                     {3000, TrendView::kNarrowestMs},
                                                     {kMinute, kMinute},
                                                     {7 * kMinute + 1, 7 * kMinute + 1},
                                                     {10 * kMinute, TrendView::kInitialWidthMs},
                                                     {kDay, TrendView::kInitialWidthMs}}) {
        TrendView view;
        view.recorded(kStart, kStart + c.recordedMs);
        EXPECT_EQ(view.widthMs(), c.widthMs) << c.recordedMs << " ms recorded";
        EXPECT_EQ(view.toMs(), kStart + c.recordedMs);
    }

    TrendView view;
    view.recorded(kStart, kStart + kMinute);
    view.pan(-1000);  // held where it is while more is recorded
    view.recorded(kStart, kStart + 2 * kMinute);
    EXPECT_EQ(view.widthMs(), kMinute);
    EXPECT_EQ(view.toMs(), kStart + kMinute - 1000);
    view.follow();
    view.recorded(kStart, kStart + 3 * kMinute);
    EXPECT_EQ(view.widthMs(), 3 * kMinute);
    EXPECT_EQ(view.toMs(), kStart + 3 * kMinute);

    view.zoom(1.0, kStart + 3 * kMinute);  // the width is the operator's from now on
    view.follow();
    view.recorded(kStart, kStart + 5 * kMinute);
    EXPECT_EQ(view.widthMs(), 3 * kMinute);
    EXPECT_EQ(view.toMs(), kStart + 5 * kMinute);
}

TEST(TrendView, ZoomStaysBetweenTenSecondsAndADay) {
    TrendView view;
    view.recorded(kStart - kDay, kStart);
    view.zoom(1e-6, kStart);
    EXPECT_EQ(view.widthMs(), TrendView::kNarrowestMs);
    EXPECT_EQ(view.toMs(), kStart);
    view.zoom(1e9, kStart);
    EXPECT_EQ(view.widthMs(), TrendView::kWidestMs);
    EXPECT_EQ(view.toMs(), kStart);
}

TEST(TrendHistory, OldestIsThatOfAnyInstrument) {
    TrendHistory history;
    EXPECT_EQ(history.oldestMs(), std::nullopt);
    history.record(9, kStart + 500, 1.0F);
    history.recordGap(3, kStart + 200);
    history.record(9, kStart + 900, 1.0F);
    EXPECT_EQ(history.oldestMs(), kStart + 200);
}

// The watch command's columns: a row per time something was read, merged
// across instruments; a gap and an instrument not read then are empty cells.
TEST(TrendCsv, HasTheWatchColumnsARowPerTimeAndEmptyCells) {
    TrendHistory history;
    const std::int64_t t = 1'765'827'572'662;  // 2025-12-15T19:39:32.662Z
    history.record(17, t, 116.47F);
    history.record(3, t, 103.2756F);
    history.recordGap(17, t + 500);
    history.record(3, t + 501, -0.5F);
    std::ostringstream csv;
    writeTrendCsv(csv, history);
    EXPECT_EQ(csv.str(),
              "time,address 3,address 17\n"
              "2025-12-15T19:39:32.662Z,103.276,116.470\n"
              "2025-12-15T19:39:33.162Z,,\n"
              "2025-12-15T19:39:33.163Z,-0.500,\n");
    std::ostringstream empty;
    writeTrendCsv(empty, TrendHistory{});
    EXPECT_EQ(empty.str(), "time\n");
}

}  // namespace
}  // namespace orvell
