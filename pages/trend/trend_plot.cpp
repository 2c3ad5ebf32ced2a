/*
 * Draws each instrument's history as a line reduced to the pixel columns of the plot, and turns
 * mouse actions into changes of the time view. The mouse handlers change only the view and call
 * the registered callback; the owner then calls redraw, which reads the view and the history,
 * fills the graphs and queues a replot. Times are whole milliseconds in the view and the history
 * but seconds on the axis, so they are converted at each crossing. The history is held by
 * reference and must outlive the plot.
 */
#include "pages/trend/trend_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "pages/trend/shown_value.h"

namespace {

constexpr std::array<QColor, 8> kLineColours{QColor(31, 119, 180), QColor(214, 39, 40),
                                              QColor(44, 160, 44),  QColor(255, 127, 14),
                                              QColor(148, 103, 189), QColor(140, 86, 75),
                                              QColor(23, 190, 207), QColor(127, 127, 127)};
// Notches multiply: two forward leave 0.64 of the span, one back makes it 1.25 times as wide.
constexpr double kWheelStep = 0.8;  // the span after one notch forward

double seconds(std::int64_t ms) { return static_cast<double>(ms) / 1000.0; }

QString legendText(std::uint8_t address, const orvell::TrendSeries& series) {
    // The value is read without a check of its own, relying on lastValue to return a sample that
    // holds one.
    const std::optional<orvell::TrendSample> last = series.lastValue();
    return QString::fromUtf8("地址 %1: %2")
        .arg(address)
        .arg(last ? shownValue(*last->value) : QString("-"));
}

}  // namespace

TrendPlot::TrendPlot(QWidget* parent, const orvell::TrendHistory& history)
    : QCustomPlot(parent), history_(history) {
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat("HH:mm:ss");
    ticker->setDateTimeSpec(Qt::LocalTime);
    xAxis->setTicker(ticker);
    QFont small = font();
    // A font set in pixels reports a point size of -1, so it is scaled by pixels, with 8 as the
    // least: 12 becomes 10, and 8 stays 8.
    if (small.pointSizeF() > 0) {
        small.setPointSizeF(small.pointSizeF() * 0.85);
    } else {
        small.setPixelSize(std::max(8, small.pixelSize() * 85 / 100));
    }
    xAxis->setTickLabelFont(small);
    yAxis->setTickLabelFont(small);
    legend->setVisible(true);
    legend->setFont(small);
    legend->setRowSpacing(0);
    // The legend beside the plot, not over it.
    auto* column = new QCPLayoutGrid;
    // Adding the legend to this grid takes it out of the axis rect's inset layout. The tiny
    // stretch factors keep its column and row close to their smallest size, and the empty element
    // below takes up the remaining height.
    plotLayout()->addElement(0, 1, column);
    plotLayout()->setColumnStretchFactor(1, 0.001);
    column->addElement(0, 0, legend);
    column->addElement(1, 0, new QCPLayoutElement(this));
    column->setRowStretchFactor(0, 0.001);
    legend->setMargins(QMargins(2, 2, 2, 2));
    setNoAntialiasingOnDrag(true);
    connectMouse();
}

// Finds the address's graph or creates it on first use. The plot owns the graphs; the map only
// points to them.
QCPGraph* TrendPlot::graphFor(std::uint8_t address) {
    const auto found = graphs_.find(address);
    if (found != graphs_.end()) {
        return found->second;
    }
    QCPGraph* graph = addGraph();
    // One pixel wide and not antialiased: each column's lowest and highest make a
    // line that zigzags up and down, which a wider or smoothed pen strokes at many
    // times the cost.
    graph->setPen(QPen(kLineColours[graphs_.size() % kLineColours.size()], 1));
    graph->setAntialiased(false);
    graph->setAdaptiveSampling(false);  // handed one column's lowest and highest already
    graphs_.emplace(address, graph);
    return graph;
}

void TrendPlot::redraw(bool frozen) {
    // Before the first reading there is no newest time, and the view is left as it is.
    if (!frozen && history_.newestMs()) {
        view_.recorded(*history_.oldestMs(), *history_.newestMs());
    }
    const std::int64_t from = view_.fromMs();
    const std::int64_t to = view_.toMs();
    // At least one column, since the width divides the span just below.
    const int columns = std::max(1, axisRect()->width());
    const double columnSeconds = seconds(to - from) / columns;
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const auto& [address, series] : history_.series()) {
        QVector<double> keys;
        QVector<double> values;
        const std::vector<orvell::PixelColumn> found = series.pixelColumns(from, to, columns);
        for (std::size_t c = 0; c < found.size(); ++c) {
            // A column's points sit at its middle: with 10 s over 100 columns, column 3 is drawn
            // 0.35 s from the left edge.
            const double key = seconds(from) + (static_cast<double>(c) + 0.5) * columnSeconds;
            if (found[c].hasValue) {
                keys << key << key;
                values << found[c].low << found[c].high;
                low = std::min(low, double{found[c].low});
                high = std::max(high, double{found[c].high});
            }
            // The break comes after the column's own values, so a column with both shows its
            // values and the line stops there.
            if (found[c].gap) {
                keys << key;
                values << std::numeric_limits<double>::quiet_NaN();
            }
        }
        QCPGraph* graph = graphFor(address);
        // The keys are built in rising order, so true tells the graph that it need not sort them.
        graph->setData(keys, values, true);
        graph->setName(legendText(address, series));
    }
    xAxis->setRange(seconds(from), seconds(to));
    // With no value in view, low is still above high and the axis keeps its range. The least
    // margin gives a flat line some height: 5 throughout is shown from 4.999 to 5.001.
    if (low <= high) {
        const double margin = std::max((high - low) * 0.05, 0.001);
        yAxis->setRange(low - margin, high + margin);
    }
    // Queued, so the drawing waits for the event loop, and repeated requests before then end in
    // one replot.
    replot(QCustomPlot::rpQueuedReplot);
}

QString TrendPlot::readoutAt(double x, double y) const {
    if (!axisRect()->rect().contains(static_cast<int>(x), static_cast<int>(y))) {
        return {};
    }
    const auto at = static_cast<std::int64_t>(std::llround(xAxis->pixelToCoord(x) * 1000.0));
    // Near enough: within three pixel columns of the pointer.
    const auto reach = static_cast<std::int64_t>(3.0 * static_cast<double>(view_.widthMs()) / axisRect()->width()) + 1;
    std::optional<std::pair<std::uint8_t, orvell::TrendSample>> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& [address, series] : history_.series()) {
        const std::size_t after = series.firstAtOrAfter(at);
        // When no reading comes before the pointer, after is 0 and after - 1 wraps round to the
        // largest size_t; the size check rejects it, as it does an after past the end.
        for (const std::size_t k : {after, after - 1}) {  // the readings either side
            if (k >= series.size() || !series[k].value ||
                std::llabs(series[k].timeMs - at) > reach) {
                continue;
            }
            // Time only decides which readings are near enough. Among those, the one closest in
            // height to the pointer wins, and the first one met wins a tie.
            const double distance = std::abs(yAxis->coordToPixel(*series[k].value) - y);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = {address, series[k]};
            }
        }
    }
    if (!best) {
        return {};
    }
    return QString::fromUtf8("%1  地址 %2: %3")
        .arg(QDateTime::fromMSecsSinceEpoch(best->second.timeMs).toString("yyyy-MM-dd HH:mm:ss.zzz"))
        .arg(best->first)
        .arg(shownValue(*best->second.value));
}

void TrendPlot::connectMouse() {
    // The callback is looked up at each call, so it can be registered after the constructor has
    // connected the mouse.
    const auto changed = [this] {
        if (viewChanged_) {
            viewChanged_();
        }
    };
    connect(this, &QCustomPlot::mouseWheel, this, [this, changed](QWheelEvent* event) {
        // Qt reports 120 for one wheel notch. Finer devices send less: 60 is half a notch and
        // scales the span by about 0.89.
        const double notches = event->angleDelta().y() / 120.0;
        const auto anchor =
            static_cast<std::int64_t>(std::llround(xAxis->pixelToCoord(event->position().x()) * 1000.0));
        // The anchor is the time under the cursor, taken from the axis before the view changes.
        view_.zoom(std::pow(kWheelStep, notches), anchor);
        changed();
    });
    connect(this, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) {
        if (event->button() == Qt::LeftButton) {
            dragX_ = event->position().x();
        }
    });
    connect(this, &QCustomPlot::mouseMove, this, [this, changed](QMouseEvent* event) {
        if (!dragX_ || !(event->buttons() & Qt::LeftButton)) {
            return;
        }
        const double dx = event->position().x() - *dragX_;
        // Each move is measured from the one before, not from the press, so the position is stored
        // once dx has been taken.
        dragX_ = event->position().x();
        // The sign is turned so that the plot goes with the pointer: 80 pixels to the right on an
        // 800-pixel axis showing 600'000 ms pans by -60'000 ms.
        view_.pan(-static_cast<std::int64_t>(std::llround(dx * static_cast<double>(view_.widthMs()) / axisRect()->width())));
        changed();
    });
    connect(this, &QCustomPlot::mouseRelease, this, [this](QMouseEvent*) { dragX_.reset(); });
    connect(this, &QCustomPlot::mouseDoubleClick, this, [this, changed](QMouseEvent*) {
        view_.follow();
        changed();
    });
}
