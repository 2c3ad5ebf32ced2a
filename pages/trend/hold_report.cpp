/*
 * Turns a finished hold test into what is read or saved: the verdict's wording, a CSV file and a
 * one-page PDF. The CSV replays the test's readings into a temporary TrendHistory and hands that
 * to the shared CSV writer. The PDF is laid out from top to bottom, each block placed from the one
 * above: title, plot, then the text lines, with font sizes measured by the painter once it is
 * active on the PDF. The outcome is only read here, and both writers report failure by returning
 * false.
 */
#include "pages/trend/hold_report.h"

#include <fstream>

#include <QDateTime>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <qcustomplot.h>

#include "pages/trend/shown_value.h"
#include "trend/trend_csv.h"
#include "trend/trend_history.h"

namespace {

// A missing value becomes a dash, so it cannot be mistaken for a measured 0.000.
QString optionalValue(const std::optional<float>& v) {
    return v ? shownValue(*v) : QString("-");
}

// The time is local, and the milliseconds are cut off, not rounded: a time ending in 1.999 s shows
// second 01.
QString timeText(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString("yyyy-MM-dd HH:mm:ss");
}

// Two decimals of a minute: 90'000 ms gives 1.50.
QString minutesText(std::int64_t ms) {
    return QString::number(static_cast<double>(ms) / 60'000.0, 'f', 2);
}

// The report's lines: the settings, then the figures.
QStringList reportLines(const HoldOutcome& o) {
    const orvell::HoldSettings& s = o.test.settings();
    // maxDrop is a percentage or a plain value, depending on percentOfStart. For a percentage the
    // drop it came to is added in brackets: maxDrop 2 with allowedDrop 0.01 reads "2.000 %
    // 起始值（0.010）".
    const QString allowed = s.percentOfStart
                                ? QString::fromUtf8("%1 % 起始值（%2）")
                                      .arg(QString::number(s.maxDrop, 'f', 3), shownValue(o.figures.allowedDrop))
                                : shownValue(s.maxDrop);
    QStringList lines{
        QString::fromUtf8("仪表地址：%1").arg(o.address),
        QString::fromUtf8("开始时间：%1").arg(timeText(o.test.startMs())),
        QString::fromUtf8("结束时间：%1").arg(timeText(o.endedMs)),
        QString::fromUtf8("设定时长：%1 分钟").arg(minutesText(s.durationMs)),
        QString::fromUtf8("允许压降：%1").arg(allowed),
        QString(),
        QString::fromUtf8("结论：%1").arg(holdVerdictText(o.verdict)),
        QString::fromUtf8("起始值：%1").arg(optionalValue(o.figures.startValue)),
        QString::fromUtf8("结束值：%1").arg(optionalValue(o.figures.lastValue)),
        QString::fromUtf8("压降：%1").arg(shownValue(o.figures.drop)),
        QString::fromUtf8("变化速率：%1 /分钟").arg(shownValue(o.figures.ratePerMinute)),
        QString::fromUtf8("轮询：%1 次，未应答 %2 次").arg(o.figures.polls).arg(o.figures.unanswered),
    };
    // Says how much of the set time was run, so that the figures are not read as those of a full
    // test: 90'000 ms out of 600'000 gives 1.50 of 10.00 minutes.
    if (o.stoppedEarly) {
        lines << QString::fromUtf8("提前停止：进行了 %1 分钟，共 %2 分钟")
                     .arg(minutesText(o.figures.elapsedMs), minutesText(s.durationMs));
    }
    return lines;
}

// The readings against time, gaps left as gaps.
void drawReadings(const HoldOutcome& o, QCPPainter& painter, const QRect& area) {
    // A plot without a parent that is never shown; it serves only to draw into the painter, and
    // its graph goes with it at the end of the function.
    QCustomPlot plot;
    plot.resize(area.size());
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat("HH:mm:ss");
    plot.xAxis->setTicker(ticker);
    QCPGraph* graph = plot.addGraph();
    graph->setPen(QPen(QColor(31, 119, 180), 1.5));
    const orvell::TrendSeries& readings = o.test.readings();
    for (std::size_t k = 0; k < readings.size(); ++k) {
        // The date ticker counts in seconds, so the times are divided by 1000. A NaN value makes
        // QCustomPlot break the line there instead of joining the readings on both sides.
        graph->addData(static_cast<double>(readings[k].timeMs) / 1000.0,
                       readings[k].value ? double{*readings[k].value} : qQNaN());
    }
    // The time axis is at least one second wide, even for a test stopped at once: started at 5000
    // and ended at 5200, it runs to 6000.
    plot.xAxis->setRange(static_cast<double>(o.test.startMs()) / 1000.0,
                         static_cast<double>(std::max(o.endedMs, o.test.startMs() + 1000)) / 1000.0);
    // Fit first, then widen by a tenth about the middle: readings from 0 to 10 get an axis from
    // -0.5 to 10.5.
    plot.yAxis->rescale();
    plot.yAxis->scaleRange(1.1);
    plot.toPainter(&painter, area.width(), area.height());
}

}  // namespace

QString holdVerdictText(orvell::HoldVerdict verdict) {
    switch (verdict) {
        case orvell::HoldVerdict::Passed:
            return QString::fromUtf8("通过");
        case orvell::HoldVerdict::Failed:
            return QString::fromUtf8("不通过");
        case orvell::HoldVerdict::NotJudged:
            return QString::fromUtf8("未判定");
    }
    // Reached only by a value outside the cases above, which then counts as not judged.
    return QString::fromUtf8("未判定");
}

bool writeHoldCsv(const HoldOutcome& outcome, const QString& path) {
    orvell::TrendHistory readings;
    const orvell::TrendSeries& series = outcome.test.readings();
    for (std::size_t k = 0; k < series.size(); ++k) {
        if (series[k].value) {
            readings.record(outcome.address, series[k].timeMs, *series[k].value);
        } else {
            // Unanswered polls are carried over as gaps, not skipped, so the writer gets them too.
            readings.recordGap(outcome.address, series[k].timeMs);
        }
    }
    std::ofstream out(path.toStdString(), std::ios::binary);
    orvell::writeTrendCsv(out, readings);
    // Closing flushes what is still buffered, and that can fail as well; the state is therefore
    // tested after the close.
    out.close();
    return static_cast<bool>(out);
}

bool writeHoldPdf(const HoldOutcome& outcome, const QString& path) {
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(150);
    pdf.setTitle(QString::fromUtf8("保压测试报告"));
    QCPPainter painter;
    if (!painter.begin(&pdf)) {
        return false;
    }
    // The page size in pixels follows from the paper size and resolution, so both are set before
    // the painter begins.
    const QRect page = painter.viewport();
    const int margin = page.width() / 14;
    QRect area = page.adjusted(margin, margin, -margin, -margin);
    QFont title = painter.font();
    title.setPointSize(16);
    title.setBold(true);
    painter.setFont(title);
    const int titleHeight = painter.fontMetrics().height() * 2;
    painter.drawText(QRect(area.left(), area.top(), area.width(), titleHeight), Qt::AlignLeft,
                     QString::fromUtf8("保压测试报告"));
    const QRect plotArea(area.left(), area.top() + titleHeight, area.width(), area.height() * 4 / 10);
    // The plot draws from its own origin, so the origin is moved to the plot's place. The restore
    // undoes this and whatever the plot changed in the painter.
    painter.save();
    painter.translate(plotArea.topLeft());
    drawReadings(outcome, painter, QRect(QPoint(0, 0), plotArea.size()));
    painter.restore();
    QFont body = painter.font();
    body.setPointSize(11);
    // The font copied here is still the title's, restored with the painter, so bold has to be
    // switched off.
    body.setBold(false);
    painter.setFont(body);
    const int lineHeight = painter.fontMetrics().height() * 3 / 2;
    int y = plotArea.bottom() + lineHeight;
    for (const QString& line : reportLines(outcome)) {
        painter.drawText(QRect(area.left(), y, area.width(), lineHeight), Qt::AlignLeft, line);
        y += lineHeight;
    }
    return painter.end();
}
