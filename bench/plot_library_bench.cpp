// The two plotting libraries Debian offers for Qt 6, measured side by side on the trend
// page's load: 24 instruments with 1 minute or 24 hours of history each, redrawn as the
// view follows the newest value. One library a process, so that each start-up and
// footprint is its own, and one program a library, linked to that library alone
// (scripts/bench-plot-libraries.sh runs them in turn):
//
//   plot_bench_none|plot_bench_qcustomplot|plot_bench_charts --minutes M [--reduced]
//       [--redraws N]
//
// plot_bench_none draws an empty widget: the floor the two are compared with. --reduced hands the
// library a minimum and a maximum per pixel column instead of every value. Printed: the
// time from the process's launch (ORVELL_LAUNCH_NS, the launcher's clock in ns) to the
// first frame painted, resident memory then, and the median and worst redraw.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>
#if defined(ORVELL_PLOT_QCUSTOMPLOT)
#include <qcustomplot.h>
#elif defined(ORVELL_PLOT_CHARTS)
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#endif

#include "bench/process_figures.h"

namespace {

constexpr int kInstruments = 24;
// The bus table polls the 24 in turn, one every 300 ms.
constexpr double kPollSeconds = 24 * 0.3;
constexpr int kWidth = 900;
constexpr int kHeight = 420;
constexpr int kColumns = 800;  // the plot's width in pixels, about

struct Series {
    std::vector<double> times;  // s
    std::vector<double> values;
};

// A slow drift with noise, as the simulated transmitters give, and every 500th poll
// unanswered.
std::vector<Series> makeHistory(int minutes) {
    std::vector<Series> all(kInstruments);
    const int polls = static_cast<int>(minutes * 60 / kPollSeconds) + 1;
    std::srand(7);
    for (int i = 0; i < kInstruments; ++i) {
        for (int k = 0; k < polls; ++k) {
            const double t = k * kPollSeconds + i * 0.3;
            const bool answered = k % 500 != 499;
            const double noise = (std::rand() % 1000) / 1000.0 - 0.5;
            all[i].times.push_back(t);
            all[i].values.push_back(answered ? 100.0 + 10 * i + std::sin(t / 3600.0) * 5 + noise
                                             : std::nan(""));
        }
    }
    return all;
}

// A minimum and a maximum per pixel column, a gap (NaN) for a column with one.
Series reduce(const Series& series, double from, double to) {
    Series out;
    const double width = (to - from) / kColumns;
    std::size_t k = 0;
    for (int column = 0; column < kColumns; ++column) {
        const double end = from + (column + 1) * width;
        double low = INFINITY;
        double high = -INFINITY;
        bool gap = false;
        for (; k < series.times.size() && series.times[k] < end; ++k) {
            const double v = series.values[k];
            gap = gap || std::isnan(v);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        const double x = from + (column + 0.5) * width;
        if (gap) {
            out.times.push_back(x);
            out.values.push_back(std::nan(""));
        } else if (low <= high) {
            out.times.insert(out.times.end(), {x, x});
            out.values.insert(out.values.end(), {low, high});
        }
    }
    return out;
}

// The library under measurement: shows the history and redraws it for a new time span.
class Plot {
  public:
    virtual ~Plot() = default;
    virtual QWidget* widget() = 0;
    virtual void setData(const std::vector<Series>& all) = 0;
    virtual void redraw(double from, double to) = 0;
};

class EmptyPlot final : public Plot {
  public:
    QWidget* widget() override { return &widget_; }
    void setData(const std::vector<Series>&) override {}
    void redraw(double, double) override { widget_.repaint(); }

  private:
    QWidget widget_;
};

#if defined(ORVELL_PLOT_QCUSTOMPLOT)
class CustomPlot final : public Plot {
  public:
    QWidget* widget() override { return &plot_; }
    void setData(const std::vector<Series>& all) override {
        plot_.clearGraphs();
        for (const Series& series : all) {
            QCPGraph* graph = plot_.addGraph();
            graph->setData(QVector<double>(series.times.begin(), series.times.end()),
                           QVector<double>(series.values.begin(), series.values.end()), true);
        }
    }
    void redraw(double from, double to) override {
        plot_.xAxis->setRange(from, to);
        plot_.yAxis->rescale();
        plot_.replot(QCustomPlot::rpImmediateRefresh);
    }

  private:
    QCustomPlot plot_;
};

#elif defined(ORVELL_PLOT_CHARTS)
class ChartsPlot final : public Plot {
  public:
    ChartsPlot() : view_(new QChart) {
        view_.chart()->addAxis(&xAxis_, Qt::AlignBottom);
        view_.chart()->addAxis(&yAxis_, Qt::AlignLeft);
    }
    QWidget* widget() override { return &view_; }
    void setData(const std::vector<Series>& all) override {
        view_.chart()->removeAllSeries();
        for (const Series& series : all) {
            auto* line = new QLineSeries;
            QList<QPointF> points;
            points.reserve(static_cast<qsizetype>(series.times.size()));
            for (std::size_t k = 0; k < series.times.size(); ++k) {
                // A line series draws no gap: an unanswered poll is left out.
                if (!std::isnan(series.values[k])) {
                    points.append({series.times[k], series.values[k]});
                }
            }
            line->replace(points);
            view_.chart()->addSeries(line);
            line->attachAxis(&xAxis_);
            line->attachAxis(&yAxis_);
        }
    }
    void redraw(double from, double to) override {
        xAxis_.setRange(from, to);
        yAxis_.setRange(95, 340);
        view_.viewport()->repaint();
    }

  private:
    QChartView view_;
    QValueAxis xAxis_;
    QValueAxis yAxis_;
};

#endif

std::unique_ptr<Plot> makePlot() {
#if defined(ORVELL_PLOT_QCUSTOMPLOT)
    return std::make_unique<CustomPlot>();
#elif defined(ORVELL_PLOT_CHARTS)
    return std::make_unique<ChartsPlot>();
#else
    return std::make_unique<EmptyPlot>();
#endif
}

constexpr const char* kLibrary =
#if defined(ORVELL_PLOT_QCUSTOMPLOT)
    "qcustomplot";
#elif defined(ORVELL_PLOT_CHARTS)
    "charts";
#else
    "none";
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t launched = launchedNs();
    QApplication app(argc, argv);
    int minutes = 1;
    int redraws = 50;
    bool reduced = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--minutes" && i + 1 < argc) {
            minutes = std::atoi(argv[++i]);
        } else if (arg == "--redraws" && i + 1 < argc) {
            redraws = std::atoi(argv[++i]);
        } else if (arg == "--reduced") {
            reduced = true;
        }
    }

    std::unique_ptr<Plot> plot = makePlot();
    plot->widget()->resize(kWidth, kHeight);
    plot->widget()->show();
    plot->redraw(0, 60);
    QApplication::processEvents();
    const double startupMs = static_cast<double>(realtimeNs() - launched) / 1e6;
    const long startupKiB = residentKiB();

    const std::vector<Series> history = makeHistory(minutes);
    const double end = minutes * 60.0;
    std::vector<double> times;
    for (int k = 0; k < redraws; ++k) {
        const double to = end + k * kPollSeconds;  // the view follows a new poll
        const auto begin = std::chrono::steady_clock::now();
        if (reduced) {
            std::vector<Series> columns;
            for (const Series& series : history) {
                columns.push_back(reduce(series, to - end, to));
            }
            plot->setData(columns);
        } else if (k == 0) {
            plot->setData(history);
        }
        plot->redraw(to - end, to);
        QApplication::processEvents();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count());
    }
    const double firstMs = times.front();
    std::sort(times.begin(), times.end());
    std::printf("%s history %d min%s: start-up %.1f ms, %ld KiB resident after start, %ld KiB "
                "with the history; redraw median %.2f ms, worst %.2f ms (first, with the data "
                "handed over, %.2f ms)\n",
                kLibrary, minutes, reduced ? " reduced per pixel column" : "", startupMs,
                startupKiB, residentKiB(), times[times.size() / 2], times.back(), firstMs);
    return 0;
}
