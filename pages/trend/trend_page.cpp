/*
 * Builds the trend page and keeps it in step with a history of readings that it does not own.
 * Events do not draw directly: a view change or the pause box sets a flag, and a timer tick
 * compares that flag and the history's revision with what was last drawn. When a redraw is due the
 * plot goes first, since it moves the view whose span the statistics table then covers. The export
 * buttons ask for a path and write the readings or the plot.
 */
#include "pages/trend/trend_page.h"

#include <fstream>

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/trend/hold_panel.h"
#include "pages/trend/shown_value.h"
#include "pages/trend/trend_plot.h"
#include "trend/span_statistics.h"
#include "trend/trend_csv.h"

namespace {

// The order must match the cells built in fillStatistics, and the number of headers sets the
// number of columns.
const QStringList kStatisticsHeaders{QString::fromUtf8("地址"), QString::fromUtf8("最小"),
                                     QString::fromUtf8("最大"), QString::fromUtf8("平均"),
                                     QString::fromUtf8("每分钟变化")};

}  // namespace

// The history is kept by reference, here and in the plot, so it must outlive the page.
CPageTrend::CPageTrend(QWidget* pageArea, const orvell::TrendHistory& history)
    : QWidget(pageArea), history_(history) {
    setAutoFillBackground(true);
    resize(pageArea->size());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);

    plot_ = new TrendPlot(this, history);
    // Only a flag is set, so a drag with many mouse events between two ticks costs one redraw.
    plot_->onViewChanged([this] { viewChanged_ = true; });
    layout->addWidget(plot_, 3);

    auto* row = new QHBoxLayout;
    readout_ = new QLabel(this);
    row->addWidget(readout_, 1);
    pause_ = new QCheckBox(QString::fromUtf8("暂停"), this);
    row->addWidget(pause_);
    auto* csv = new QPushButton(QString::fromUtf8("导出CSV"), this);
    auto* png = new QPushButton(QString::fromUtf8("导出PNG"), this);
    row->addWidget(csv);
    row->addWidget(png);
    layout->addLayout(row);

    auto* tabs = new QTabWidget(this);
    statistics_ = new QTableWidget(0, static_cast<int>(kStatisticsHeaders.size()), tabs);
    statistics_->setHorizontalHeaderLabels(kStatisticsHeaders);
    statistics_->verticalHeader()->hide();
    statistics_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    statistics_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    hold_ = new HoldPanel(tabs, history);
    tabs->addTab(statistics_, QString::fromUtf8("统计"));
    tabs->addTab(hold_, QString::fromUtf8("保压测试"));
    layout->addWidget(tabs, 2);

    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
        readout_->setText(plot_->readoutAt(event->position().x(), event->position().y()));
    });
    // Either way the next tick redraws, even when no new reading has come.
    connect(pause_, &QCheckBox::toggled, this, [this] { viewChanged_ = true; });
    connect(csv, &QPushButton::clicked, this, [this] { askAndExport(true); });
    connect(png, &QPushButton::clicked, this, [this] { askAndExport(false); });

    redrawTimer_ = new QTimer(this);
    connect(redrawTimer_, &QTimer::timeout, this, [this] { onRedrawTick(); });
    redrawTimer_->start(kRedrawMs);
}

// New readings are drawn unless paused; a change of the view is drawn always.
void CPageTrend::onRedrawTick() {
    const bool paused = pause_->isChecked();
    // While paused the drawn revision stays where it was. Paused at revision 40 with the history
    // now at 55, the first tick after the pause sees the difference and catches up.
    const bool newReadings = !paused && history_.revision() != drawnRevision_;
    // A hidden page returns before the flag is cleared, so a pending change is drawn on the first
    // tick after the page is shown.
    if (!isVisible() || (!newReadings && !viewChanged_)) {
        return;
    }
    plot_->redraw(paused);
    fillStatistics();
    if (!paused) {
        drawnRevision_ = history_.revision();
    }
    viewChanged_ = false;
    ++redraws_;
}

void CPageTrend::fillStatistics() {
    const orvell::TrendView& view = plot_->view();
    statistics_->setRowCount(static_cast<int>(history_.series().size()));
    int row = 0;
    for (const auto& [address, series] : history_.series()) {
        // An instrument without statistics for this span keeps its row, with the address and blank
        // cells; the blanks also overwrite figures left from an earlier span.
        const auto stats = orvell::spanStatistics(series, view.fromMs(), view.toMs());
        const QStringList cells =
            stats ? QStringList{QString::number(address), shownValue(stats->minimum),
                                shownValue(stats->maximum), shownValue(stats->mean),
                                shownValue(stats->changePerMinute)}
                  : QStringList{QString::number(address), "", "", "", ""};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = statistics_->item(row, column);
            // Items are created the first time a cell is filled and then reused, with only their
            // text replaced at each redraw. The table owns them once they are set.
            if (item == nullptr) {
                item = new QTableWidgetItem;
                statistics_->setItem(row, column, item);
            }
            item->setText(cells[column]);
        }
        ++row;
    }
}

// Writes the whole history, whatever span is shown and whether or not the page is paused. The
// stream is tested after the close so that a failed last flush counts too.
bool CPageTrend::exportCsv(const QString& path) const {
    std::ofstream out(path.toStdString(), std::ios::binary);
    orvell::writeTrendCsv(out, history_);
    out.close();
    return static_cast<bool>(out);
}

bool CPageTrend::exportPng(const QString& path) const {
    return plot_->savePng(path, plot_->width(), plot_->height());
}

void CPageTrend::askAndExport(bool csv) {
    const QString path = QFileDialog::getSaveFileName(
        this, csv ? QString::fromUtf8("导出CSV") : QString::fromUtf8("导出PNG"), QString(),
        csv ? "CSV (*.csv)" : "PNG (*.png)");
    // A cancelled dialog gives an empty path, which is not an error.
    if (path.isEmpty()) {
        return;
    }
    if (!(csv ? exportCsv(path) : exportPng(path))) {
        QMessageBox::warning(this, QString::fromUtf8("趋势记录"),
                             QString::fromUtf8("无法写入文件：%1").arg(path));
    }
}
