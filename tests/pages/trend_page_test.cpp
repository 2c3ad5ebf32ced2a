// The trend page on a history of known readings: what it draws, the readout,
// zoom, pan and follow, pause, the statistics and the exports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "pages/trend/trend_page.h"
#include "pages/trend/trend_plot.h"

namespace {

// Milliseconds since the epoch, fixed so that the expected times do not depend on the clock. The
// plot's time axis is in seconds, hence the divisions by 1000 below.
constexpr std::int64_t kStart = 1'800'000'000'000;

// Waits, serving events, until `done` or 5 s.
template <typename Done>
bool waitFor(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QTest::qWait(10);
    }
    // Asked once more after the loop, so a condition that comes true during the last wait still
    // counts.
    return done();
}

class TrendPageTest : public ::testing::Test {
  protected:
    TrendPageTest() {
        area.resize(567, 333);
        // Address 3 rises 1 a minute, read every 6 s; its poll at minute 5 went
        // unanswered. Address 17 stays at 50.
        for (int k = 0; k <= 100; ++k) {
            const std::int64_t t = kStart + k * 6000;
            if (k == 50) {
                history.recordGap(3, t);
            } else {
                // 0.1 more at each poll: 100 at k = 0, 102 at k = 20 and 110 at k = 100.
                history.record(3, t, 100.0F + static_cast<float>(k) / 10.0F);
            }
            // Read 300 ms before address 3, so the two never share a time: the export gets two
            // rows a poll, and the newest reading of all is that of address 3.
            history.record(17, t - 300, 50.0F);
        }
        page = new CPageTrend(&area, history);
        area.show();
        page->show();
    }

    // Waits for a redraw later than the call; one that came before does not count, so call it
    // after the change to be drawn. On a timeout the ASSERT leaves only this helper, and the test
    // goes on with a failure recorded.
    void redrawn() {
        const std::uint64_t before = page->redraws();
        ASSERT_TRUE(waitFor([&] { return page->redraws() > before; }));
    }

    QCPGraph& graph(int k) { return *page->plot().graph(k); }

    QWidget area;
    orvell::TrendHistory history;
    CPageTrend* page = nullptr;
};

TEST_F(TrendPageTest, DrawsEachAddressBrokenAtItsGapWithItsLastValueInTheLegend) {
    redrawn();
    ASSERT_EQ(page->plot().graphCount(), 2);
    EXPECT_EQ(graph(0).name(), QString::fromUtf8("地址 3: 110.000"));
    EXPECT_EQ(graph(1).name(), QString::fromUtf8("地址 17: 50.000"));
    int gaps = 0;
    double low = INFINITY;
    double high = -INFINITY;
    for (auto it = graph(0).data()->constBegin(); it != graph(0).data()->constEnd(); ++it) {
        // The unanswered poll is in the graph's data as a NaN value, at which QCustomPlot breaks
        // the line.
        if (std::isnan(it->value)) {
            ++gaps;
            // The readings cover 100 * 6 s = 600 s, so the tolerance is about one pixel of that
            // span: 1.2 s on an axis 500 pixels wide.
            EXPECT_NEAR(it->key, static_cast<double>(kStart + 50 * 6000) / 1000.0, 600.0 / page->plot().axisRect()->width());
        } else {
            low = std::min(low, it->value);
            high = std::max(high, it->value);
        }
    }
    EXPECT_EQ(gaps, 1);
    EXPECT_FLOAT_EQ(low, 100.0F);
    EXPECT_FLOAT_EQ(high, 110.0F);
    // Following: the span ends at the newest reading; the values fit the axis.
    EXPECT_TRUE(page->plot().view().following());
    EXPECT_EQ(page->plot().view().toMs(), kStart + 100 * 6000);
    EXPECT_LE(page->plot().yAxis->range().lower, 50.0);
    EXPECT_GE(page->plot().yAxis->range().upper, 110.0);
}

TEST_F(TrendPageTest, StatisticsOfTheSpanShown) {
    redrawn();
    const QTableWidget& table = page->statistics();
    ASSERT_EQ(table.rowCount(), 2);
    // The mean leaves out the gap at k = 50, which is the middle of the rise, so it stays 105. The
    // last column agrees with the rise of 1 a minute. The 100.000 shows that the span reaches back
    // to the first reading.
    const QStringList three{"3", "100.000", "110.000", "105.000", "1.000"};
    const QStringList seventeen{"17", "50.000", "50.000", "50.000", "0.000"};
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(table.item(0, column)->text(), three[column]) << column;
        EXPECT_EQ(table.item(1, column)->text(), seventeen[column]) << column;
    }
}

TEST_F(TrendPageTest, ReadoutShowsTheTimeAndValueUnderThePointer) {
    redrawn();
    TrendPlot& plot = page->plot();
    const std::int64_t t = kStart + 20 * 6000;
    const auto pointAt = [&] {
        return QPoint(static_cast<int>(plot.xAxis->coordToPixel(static_cast<double>(t) / 1000.0)),
                      static_cast<int>(plot.yAxis->coordToPixel(102.0)));
    };
    // The pointer goes where the reading is drawn once the page's layout has
    // settled: a slow machine may lay it out again after its first redraw.
    QPoint at;
    // Ends once the point aimed at is still where the reading is drawn after the wait; the check
    // below fails if ten tries were not enough.
    for (int tries = 0; tries < 10 && at != pointAt(); ++tries) {
        at = pointAt();
        QTest::mouseMove(&plot, at);
        QTest::qWait(20);
    }
    ASSERT_EQ(at, pointAt());
    const QString expected = QDateTime::fromMSecsSinceEpoch(t).toString("yyyy-MM-dd HH:mm:ss.zzz") +
                             QString::fromUtf8("  地址 3: 102.000");
    // The plot is asked directly, then the page's label, which must have followed the mouse move.
    // A point outside the plot gives an empty text.
    EXPECT_EQ(plot.readoutAt(at.x(), at.y()), expected);
    EXPECT_EQ(page->readout().text(), expected);
    EXPECT_EQ(plot.readoutAt(-5, -5), QString());
}

TEST_F(TrendPageTest, WheelZoomsDragPansDoubleClickFollows) {
    redrawn();
    TrendPlot& plot = page->plot();
    const std::int64_t width = plot.view().widthMs();
    const QPoint middle = plot.axisRect()->center();
    QWheelEvent wheel(middle, plot.mapToGlobal(middle), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &wheel);
    EXPECT_FALSE(plot.view().following());
    // One wheel notch (120) narrows the span to 0.8 of its width: 600,000 ms would become 480,000.
    // The tolerance of 1 ms leaves room for rounding.
    EXPECT_NEAR(static_cast<double>(plot.view().widthMs()), static_cast<double>(width) * 0.8, 1);
    redrawn();
    EXPECT_NEAR(plot.xAxis->range().size(), static_cast<double>(plot.view().widthMs()) / 1000.0, 1e-3);

    const std::int64_t toBefore = plot.view().toMs();
    QTest::mousePress(&plot, Qt::LeftButton, {}, middle);
    QTest::mouseMove(&plot, middle + QPoint(100, 0));
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, middle + QPoint(100, 0));
    const double perPixel = static_cast<double>(plot.view().widthMs()) / plot.axisRect()->width();
    // Dragging to the right brings earlier times into view, so the end of the span goes back by
    // 100 pixels' worth of time. At 1000 ms a pixel that is 100,000 ms, give or take one pixel.
    EXPECT_NEAR(static_cast<double>(toBefore - plot.view().toMs()), 100 * perPixel, perPixel);

    // New readings leave a view moved by hand where it is, until a double-click.
    history.record(3, kStart + 101 * 6000, 110.1F);
    // Taken before the redraw, which is when a following view would move on to the new reading.
    const std::int64_t panned = plot.view().toMs();
    redrawn();
    EXPECT_EQ(plot.view().toMs(), panned);
    QTest::mouseDClick(&plot, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(plot.view().following());
    redrawn();
    EXPECT_EQ(plot.view().toMs(), kStart + 101 * 6000);
}

TEST_F(TrendPageTest, PauseFreezesTheViewWhileRecordingGoesOn) {
    redrawn();
    page->pauseBox().setChecked(true);
    redrawn();
    // Counted after the redraw that follows the tick, so that the count stands still from here on.
    const std::uint64_t paused = page->redraws();
    history.record(3, kStart + 200 * 6000, 120.0F);
    // Three redraw periods, long enough for the new reading to be drawn if the pause did not hold.
    QTest::qWait(3 * CPageTrend::kRedrawMs);
    EXPECT_EQ(page->redraws(), paused);
    EXPECT_EQ(page->plot().view().toMs(), kStart + 100 * 6000);
    EXPECT_EQ(history.find(3)->back().value, 120.0F);
    page->pauseBox().setChecked(false);
    redrawn();
    // The view was still following when it was paused, so it jumps to the reading recorded
    // meanwhile.
    EXPECT_EQ(page->plot().view().toMs(), kStart + 200 * 6000);
}

// Readings that come faster than ten a second are drawn at most ten times a second.
TEST_F(TrendPageTest, RedrawsAtMostTenTimesASecond) {
    redrawn();
    const std::uint64_t before = page->redraws();
    QElapsedTimer timer;
    timer.start();
    std::int64_t t = kStart + 101 * 6000;
    while (timer.elapsed() < 1000) {
        history.record(3, t += 10, 105.0F);
        QTest::qWait(5);
    }
    // Ten in the second, and one more for a redraw that falls on its edge.
    EXPECT_LE(page->redraws() - before, 11U);
    // Readings keep coming every few milliseconds; a redraw put off anew by each of them would not
    // happen at all, and this bound would catch it.
    EXPECT_GE(page->redraws() - before, 2U);
}

TEST_F(TrendPageTest, ExportsTheReadingsAsCsvAndThePlotAsPng) {
    redrawn();
    QTemporaryDir dir;
    const QString csvPath = dir.filePath("trend.csv");
    ASSERT_TRUE(page->exportCsv(csvPath));
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 1 + 2 * 101 + 1);  // header, two rows a poll, the last line end
    EXPECT_EQ(lines[0], "time,address 3,address 17");
    EXPECT_TRUE(lines[1].endsWith(",,50.000")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",100.000,")) << lines[2].toStdString();
    EXPECT_TRUE(lines[102].endsWith(",,")) << lines[102].toStdString();  // the gap

    const QString pngPath = dir.filePath("trend.png");
    ASSERT_TRUE(page->exportPng(pngPath));
    const QImage image(pngPath);
    EXPECT_EQ(image.size(), page->plot().size());
    // A folder that does not exist makes the export return false.
    EXPECT_FALSE(page->exportCsv(dir.filePath("no/such/folder/trend.csv")));
}

}  // namespace
