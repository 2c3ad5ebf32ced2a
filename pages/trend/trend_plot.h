#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include <QString>
#include <qcustomplot.h>

#include "trend/trend_history.h"
#include "trend/trend_view.h"

// The plot of the trend page: one line per instrument against time, drawn from
// the lowest and highest value of each pixel column, broken where a poll went
// unanswered, with the last value of each line in its legend entry. The wheel
// zooms time about the cursor, a drag pans, a double-click follows the newest
// readings again; the value axis fits what is visible. It redraws when told
// to, not by itself.
class TrendPlot final : public QCustomPlot {
  public:
    TrendPlot(QWidget* parent, const orvell::TrendHistory& history);

    orvell::TrendView& view() { return view_; }
    // Draws the history in the view, the view first following the newest
    // reading unless `frozen`.
    void redraw(bool frozen);
    // What is under the mouse pointer at `x`, `y` (pixels): the time and the
    // nearest line's value there; empty away from every line.
    QString readoutAt(double x, double y) const;
    // Called when the operator has zoomed, panned or asked to follow.
    void onViewChanged(std::function<void()> changed) { viewChanged_ = std::move(changed); }

  private:
    QCPGraph* graphFor(std::uint8_t address);
    void connectMouse();

    const orvell::TrendHistory& history_;
    orvell::TrendView view_;
    std::map<std::uint8_t, QCPGraph*> graphs_;
    std::function<void()> viewChanged_;
    std::optional<double> dragX_;  // pixels, while the left button is down
};
