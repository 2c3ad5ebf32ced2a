// The trend page against the simulated bus: every value the window shows is
// recorded with its time, from the bus table and from the monitor, the polls
// go on while the page is shown, and an instrument that stops answering
// leaves a gap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_config.h"
#include "pages/trend/hold_panel.h"
#include "pages/trend/trend_page.h"
#include "pages/trend/trend_plot.h"
#include "res/resource.h"
#include "tests/e2e/tool_on_bus.h"
#include "tests/support/child_process.h"
#include "trend/trend_csv.h"
#include "win/combo_box.h"

namespace e2e {
namespace {

std::int64_t nowMs(auto now) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

class Trend : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tool.openPort());
        ASSERT_TRUE(tool.findThenAbort(2));
    }

    const orvell::TrendHistory& history() const { return tool.window().trendHistory(); }
    std::size_t readingsOf(std::uint8_t address) const {
        const orvell::TrendSeries* series = history().find(address);
        return series != nullptr ? series->size() : 0;
    }

    // Each reading of `address` from `first` on is a value the transmitter
    // sent, in the order sent, recorded when it came: not before it went out,
    // and within 2 s after (a loaded machine under a sanitizer shows a value
    // late; a value that repeats one sent before is matched to the first).
    void expectRecordedAsSent(std::uint8_t address, std::size_t first) const {
        const std::int64_t systemMinusSteady = nowMs(std::chrono::system_clock::now()) -
                                               nowMs(std::chrono::steady_clock::now());
        const std::vector<SentValue> sent = tool.timedValuesSentBy(address);
        const orvell::TrendSeries& series = *history().find(address);
        std::size_t next = 0;
        for (std::size_t k = first; k < series.size(); ++k) {
            if (!series[k].value) {
                continue;
            }
            const std::string recorded = orvell::valueText(*series[k].value);
            while (next < sent.size() &&
                   shownValue(sent[next].value).toStdString() != recorded) {
                ++next;
            }
            ASSERT_LT(next, sent.size()) << "address " << int{address} << " reading " << k << " "
                                         << recorded << " was not sent in this order";
            const std::int64_t sentAt = sent[next].steadyMs + systemMinusSteady;
            EXPECT_GE(series[k].timeMs, sentAt - 20) << "reading " << k;
            EXPECT_LE(series[k].timeMs, sentAt + 2000) << "reading " << k;
            ++next;
        }
    }

    ToolOnBus tool{{transmitterAt(5, 250.5F), transmitterAt(9, 17.25F)}};
};

// The bus table's values are recorded, and go on being read and recorded
// while the trend page is shown.
TEST_F(Trend, RecordsTheBusTableAndKeepsPollingWhileShown) {
    tool.selectPage("总线采集");
    ASSERT_TRUE(waitFor([&] { return readingsOf(5) >= 2 && readingsOf(9) >= 2; }));
    tool.selectPage("趋势记录");
    ASSERT_NE(tool.window().pageTrend(), nullptr);
    EXPECT_TRUE(tool.window().pageTrend()->isVisible());
    const std::size_t fives = readingsOf(5);
    ASSERT_TRUE(waitFor([&] { return readingsOf(5) >= fives + 3 && readingsOf(9) >= fives + 3; }));
    expectRecordedAsSent(5, 0);
    expectRecordedAsSent(9, 0);
    EXPECT_EQ(history().find(1), nullptr);  // nothing read from the target: nothing recorded
    // Both answer every poll: no gap.
    for (const std::uint8_t address : {std::uint8_t{5}, std::uint8_t{9}}) {
        const orvell::TrendSeries& series = *history().find(address);
        for (std::size_t k = 0; k < series.size(); ++k) {
            EXPECT_TRUE(series[k].value) << "address " << int{address} << " reading " << k;
        }
    }
}

// Each poll of an instrument that has stopped answering is recorded as a gap,
// which the plot draws as one; it is read again once it answers.
TEST_F(Trend, AnInstrumentThatStopsAnsweringLeavesAGap) {
    tool.selectPage("总线采集");
    ASSERT_TRUE(waitFor([&] { return readingsOf(9) >= 2; }));
    ASSERT_TRUE(tool.bus().disconnect(9));
    // Each poll that goes unanswered is a gap of its own.
    const auto gapsOf9 = [&] {
        const orvell::TrendSeries& series = *history().find(9);
        std::size_t gaps = 0;
        for (std::size_t k = 0; k < series.size(); ++k) {
            gaps += series[k].value ? 0 : 1;
        }
        return gaps;
    };
    ASSERT_TRUE(waitFor([&] { return gapsOf9() >= 3; }));
    tool.bus().connect(transmitterAt(9, 17.25F));
    const std::size_t atGap = readingsOf(9);
    ASSERT_TRUE(waitFor([&] { return readingsOf(9) >= atGap + 2; }));
    expectRecordedAsSent(9, 0);

    tool.selectPage("趋势记录");
    TrendPlot& plot = static_cast<CPageTrend*>(tool.window().pageTrend())->plot();
    ASSERT_TRUE(waitFor([&] { return plot.graphCount() == 2; }));
    const QCPGraph& nine = *plot.graph(1);
    ASSERT_TRUE(waitFor([&] {
        for (auto it = nine.data()->constBegin(); it != nine.data()->constEnd(); ++it) {
            if (std::isnan(it->value)) {
                return true;
            }
        }
        return false;
    }));
}

// The monitored instrument's values are recorded under its address.
TEST_F(Trend, RecordsTheMonitoredInstrument) {
    tool.selectPage("测量参数");
    CPageConfig& config = tool.window().pageConfig();
    tool.choose(config.slaveList(), 1);  // 9
    tool.click(config, res::page_config::kStartButton);
    ASSERT_TRUE(waitFor([&] { return readingsOf(9) >= 3; }));
    expectRecordedAsSent(9, 0);
    EXPECT_EQ(history().find(5), nullptr);
}

// A hold test of 4 s on the page, of the monitored instrument (read every
// 500 ms), 2 allowed to drop.
struct HoldCase {
    std::string name;
    float leakPerMinute;
    // Stops answering once the test has a reading: every poll after it goes unanswered.
    bool silentAfterFirstReading;
    orvell::HoldVerdict verdict;
    const char* verdictText;  // as the report says it
};

void PrintTo(const HoldCase& c, std::ostream* os) {
    *os << c.name;
}

class TrendHold : public testing::TestWithParam<HoldCase> {};

TEST_P(TrendHold, JudgesTheLineAndReportsIt) {
    const HoldCase& c = GetParam();
    Transmitter nine = transmitterAt(9, 17.25F);
    nine.leakPerMinute = c.leakPerMinute;
    ToolOnBus tool{{nine}};
    ASSERT_TRUE(tool.openPort());
    tool.selectPage("测量参数");
    CPageConfig& config = tool.window().pageConfig();
    ASSERT_TRUE(tool.findThenAbort(1));
    tool.choose(config.slaveList(), 0);  // 9
    tool.click(config, res::page_config::kStartButton);
    tool.selectPage("趋势记录");
    HoldPanel& panel = static_cast<CPageTrend*>(tool.window().pageTrend())->holdPanel();
    panel.start(9, {4000, 2.0, false});
    if (c.silentAfterFirstReading) {
        const std::int64_t started = nowMs(std::chrono::system_clock::now());
        const orvell::TrendHistory& history = tool.window().trendHistory();
        ASSERT_TRUE(waitFor([&] {
            const orvell::TrendSeries* series = history.find(9);
            return series != nullptr && series->back().timeMs >= started && series->back().value;
        }));
        tool.bus().setFaults(9, {.silent = true});
    }
    ASSERT_TRUE(waitFor([&] { return !panel.running(); }));
    const HoldOutcome& outcome = *panel.outcome();
    const orvell::HoldFigures& figures = outcome.figures;
    EXPECT_EQ(outcome.verdict, c.verdict);
    EXPECT_GE(figures.polls, 2U);
    switch (c.verdict) {
        case orvell::HoldVerdict::Failed:  // about 8 in 4 s, 6 from the first reading to the last
            EXPECT_NEAR(figures.drop, 6.0, 2.5);
            EXPECT_NEAR(figures.ratePerMinute, -120.0, 40.0);
            break;
        case orvell::HoldVerdict::Passed:  // the line's slow swing and noise only
            EXPECT_LT(std::abs(figures.drop), 0.2);
            break;
        case orvell::HoldVerdict::NotJudged:  // the first reading answered, the rest not
            EXPECT_TRUE(figures.startValue);
            EXPECT_GT(figures.unanswered * 10, figures.polls);
            break;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(panel.writeReport(dir.filePath("hold.csv"), dir.filePath("hold.pdf")));
    const std::string pdf = dir.filePath("hold.pdf").toStdString();
    ChildProcess pdftotext({"/usr/bin/pdftotext", pdf, pdf + ".txt"}, pdf + ".out", pdf + ".err");
    ASSERT_EQ(pdftotext.exitStatus(), 0);
    QFile file(QString::fromStdString(pdf + ".txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& line :
         {QString::fromUtf8("结论：") + QString::fromUtf8(c.verdictText),
          QString::fromUtf8("仪表地址：9"),
          QString::fromUtf8("轮询：%1 次，未应答 %2 次").arg(figures.polls).arg(figures.unanswered)}) {
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << " not in\n" << text.toStdString();
    }
    // The CSV: a row a poll, an unanswered one with an empty value.
    QFile csv(dir.filePath("hold.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = csv.readAll().trimmed().split('\n');
    ASSERT_EQ(static_cast<std::size_t>(rows.size() - 1), figures.polls);
    const auto empty = std::count_if(rows.begin() + 1, rows.end(),
                                     [](const QByteArray& row) { return row.endsWith(','); });
    EXPECT_EQ(static_cast<std::size_t>(empty), figures.unanswered);
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, TrendHold,
    testing::Values(
        HoldCase{"leaking_120_a_minute", 120.0F, false, orvell::HoldVerdict::Failed, "不通过"},
        HoldCase{"holding", 0.0F, false, orvell::HoldVerdict::Passed, "通过"},
        HoldCase{"silent_after_the_first_reading", 0.0F, true, orvell::HoldVerdict::NotJudged,
                 "未判定"}),
    [](const testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
