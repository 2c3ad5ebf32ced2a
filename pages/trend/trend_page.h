#pragma once

#include <cstdint>

#include <QWidget>

#include "trend/trend_history.h"

class QCheckBox;
class QLabel;
class HoldPanel;
class QTableWidget;
class QTimer;
class TrendPlot;

// The trend page: every value the window has read, one line per instrument,
// with a readout under the mouse pointer, a pause, exports of the readings
// (CSV) and of the plot (PNG), and under them two tabs: the statistics of the
// span shown, and the pressure-hold test. It redraws
// at most ten times a second, and only when there is something new to draw.
class CPageTrend final : public QWidget {
  public:
    static constexpr int kRedrawMs = 100;

    CPageTrend(QWidget* pageArea, const orvell::TrendHistory& history);

    TrendPlot& plot() const { return *plot_; }
    QCheckBox& pauseBox() const { return *pause_; }
    QLabel& readout() const { return *readout_; }
    QTableWidget& statistics() const { return *statistics_; }
    HoldPanel& holdPanel() const { return *hold_; }
    // Redraws so far: what the redraw timer has done.
    std::uint64_t redraws() const { return redraws_; }

    // Write the readings recorded so far, or the plot as shown; false when the
    // file cannot be written.
    bool exportCsv(const QString& path) const;
    bool exportPng(const QString& path) const;

  private:
    void onRedrawTick();
    void fillStatistics();
    void askAndExport(bool csv);

    const orvell::TrendHistory& history_;
    TrendPlot* plot_ = nullptr;
    QLabel* readout_ = nullptr;
    QCheckBox* pause_ = nullptr;
    QTableWidget* statistics_ = nullptr;
    HoldPanel* hold_ = nullptr;
    QTimer* redrawTimer_ = nullptr;
    std::uint64_t drawnRevision_ = 0;
    bool viewChanged_ = true;
    std::uint64_t redraws_ = 0;
};
