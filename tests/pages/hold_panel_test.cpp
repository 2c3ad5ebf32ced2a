// The pressure-hold test of the trend page on readings of known values fed as
// the window records them: the verdicts, what the panel shows, and the report
// (CSV, and the PDF's text as pdftotext reads it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "pages/trend/hold_panel.h"
#include "pages/trend/shown_value.h"
#include "tests/support/child_process.h"

namespace {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The text of a PDF as pdftotext (poppler-utils) reads it; started as the
// tests start every program (tests/support/child_process.h), which
// ThreadSanitizer follows.
QString pdfText(const QString& path) {
    const std::string text = (path + ".txt").toStdString();
    ChildProcess pdftotext({"/usr/bin/pdftotext", "-layout", path.toStdString(), text},
                           text + ".out", text + ".err");
    if (pdftotext.exitStatus() != 0) {
        return "pdftotext failed";
    }
    QFile file(QString::fromStdString(text));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct PanelCase {
    std::string name;
    orvell::HoldSettings settings;
    double fallPerMinute;   // of the line at 200, read every 100 ms
    int unansweredEvery;    // 0: every poll answered
    std::optional<int> stopAfterMs;
    orvell::HoldVerdict verdict;
    QString shown;          // the verdict as the panel says it
};

void PrintTo(const PanelCase& c, std::ostream* os) {
    *os << c.name;
}

class HoldPanelTest : public testing::TestWithParam<PanelCase> {};

// 2 s of readings every 100 ms (a fall of 30 a minute is 1 in 2 s).
TEST_P(HoldPanelTest, JudgesAndReports) {
    const PanelCase& c = GetParam();
    orvell::TrendHistory history;
    HoldPanel panel(nullptr, history);
    std::optional<std::int64_t> firstPoll;  // the line is at 200 then
    int polls = 0;
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        const std::int64_t t = nowMs();
        const std::int64_t start = firstPoll.value_or(t);
        firstPoll = start;
        ++polls;
        if (c.unansweredEvery > 0 && polls % c.unansweredEvery == 0) {
            history.recordGap(3, t);
        } else {
            history.record(3, t,
                           static_cast<float>(200.0 - c.fallPerMinute * static_cast<double>(t - start) / 60'000.0));
        }
        history.record(9, t, 50.0F);  // another instrument, not under test
    });
    feed.start(100);
    panel.start(3, c.settings);
    ASSERT_TRUE(panel.running());
    QElapsedTimer waited;
    waited.start();
    // The start value is shown once the first reading is in: within 100 ms, or later on a
    // busy machine.
    const QString startShown = QString::fromUtf8("起始值 200.0");
    while (!panel.status().text().contains(startShown) && waited.elapsed() < 5'000) {
        QTest::qWait(20);
    }
    EXPECT_TRUE(panel.status().text().startsWith(QString::fromUtf8("剩余 0:0")))
        << panel.status().text().toStdString();
    EXPECT_TRUE(panel.status().text().contains(startShown)) << panel.status().text().toStdString();
    if (c.stopAfterMs) {
        QTest::qWait(std::max<int>(0, *c.stopAfterMs - static_cast<int>(waited.elapsed())));
        panel.stop();
    }
    waited.restart();
    while (panel.running() && waited.elapsed() < 10'000) {
        QTest::qWait(20);
    }
    ASSERT_FALSE(panel.running());
    ASSERT_TRUE(panel.outcome());
    const HoldOutcome& outcome = *panel.outcome();
    EXPECT_EQ(outcome.verdict, c.verdict);
    EXPECT_EQ(panel.verdict().text().toStdString(), c.shown.toStdString());
    EXPECT_EQ(outcome.figures.startValue, 200.0F);

    QTemporaryDir dir;
    ASSERT_TRUE(panel.writeReport(dir.filePath("hold.csv"), dir.filePath("hold.pdf")));
    QFile csv(dir.filePath("hold.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = csv.readAll().trimmed().split('\n');
    EXPECT_EQ(rows[0], "time,address 3");
    EXPECT_EQ(static_cast<std::size_t>(rows.size() - 1), outcome.figures.polls);
    EXPECT_TRUE(rows[1].endsWith(",200.000")) << rows[1].toStdString();

    const QString text = pdfText(dir.filePath("hold.pdf"));
    for (const QString& line :
         {QString::fromUtf8("保压测试报告"), QString::fromUtf8("仪表地址：3"),
          QString::fromUtf8("结论：") + holdVerdictText(c.verdict),
          QString::fromUtf8("起始值：200.000"),
          QString::fromUtf8("压降：") +
              shownValue(outcome.figures.drop),
          QString::fromUtf8("轮询：%1 次，未应答 %2 次")
              .arg(outcome.figures.polls)
              .arg(outcome.figures.unanswered)}) {
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << " not in\n" << text.toStdString();
    }
    EXPECT_EQ(text.contains(QString::fromUtf8("提前停止")), c.stopAfterMs.has_value())
        << text.toStdString();
}

const orvell::HoldSettings kTwoSeconds{2000, 0.5, false};

INSTANTIATE_TEST_SUITE_P(
    Cases, HoldPanelTest,
    testing::Values(
        PanelCase{"held", kTwoSeconds, 0.0, 0, {}, orvell::HoldVerdict::Passed,
                  QString::fromUtf8("结论：通过")},
        PanelCase{"falling_1_allowed_0_5", kTwoSeconds, 30.0, 0, {}, orvell::HoldVerdict::Failed,
                  QString::fromUtf8("结论：不通过")},
        PanelCase{"falling_1_allowed_1_per_cent", {2000, 1.0, true}, 30.0, 0, {},
                  orvell::HoldVerdict::Passed, QString::fromUtf8("结论：通过")},
        PanelCase{"every_fourth_unanswered", kTwoSeconds, 0.0, 4, {},
                  orvell::HoldVerdict::NotJudged, QString::fromUtf8("结论：未判定")},
        PanelCase{"stopped_early", kTwoSeconds, 0.0, 0, 1000, orvell::HoldVerdict::NotJudged,
                  QString::fromUtf8("结论：未判定（提前停止）")}),
    [](const testing::TestParamInfo<PanelCase>& info) { return info.param.name; });

}  // namespace
