/*
 * Runs a timed hold test on one instrument's recorded readings and keeps the outcome for a report.
 * A timer drives onTick, which feeds new readings from the shared history into test_, refreshes
 * the status line and calls finish once the time is up. finish turns the test into outcome_, which
 * the report is written from. test_ is set while a test runs and outcome_ from its end until the
 * next start; the buttons are enabled to match.
 */
#include "pages/trend/hold_panel.h"

#include <chrono>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "pages/trend/shown_value.h"

namespace {

// Wall-clock time, because onTick compares it with the timeMs of the recorded readings.
std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

HoldPanel::HoldPanel(QWidget* parent, const orvell::TrendHistory& history)
    : QWidget(parent), history_(history) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(2);
    instruments_ = new QComboBox(this);
    minutes_ = new QSpinBox(this);
    minutes_->setRange(1, 120);
    minutes_->setValue(10);
    minutes_->setSuffix(QString::fromUtf8(" 分钟"));
    maxDrop_ = new QDoubleSpinBox(this);
    maxDrop_->setRange(0, 1e6);
    maxDrop_->setDecimals(3);
    maxDrop_->setValue(0.5);
    dropUnit_ = new QComboBox(this);
    dropUnit_->addItems({QString::fromUtf8("数值单位"), QString::fromUtf8("% 起始值")});
    startButton_ = new QPushButton(QString::fromUtf8("开始"), this);
    stopButton_ = new QPushButton(QString::fromUtf8("停止"), this);
    saveButton_ = new QPushButton(QString::fromUtf8("保存报告"), this);
    stopButton_->setEnabled(false);
    saveButton_->setEnabled(false);
    status_ = new QLabel(this);
    verdict_ = new QLabel(this);

    grid->addWidget(new QLabel(QString::fromUtf8("仪表"), this), 0, 0);
    grid->addWidget(instruments_, 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("时长"), this), 0, 2);
    grid->addWidget(minutes_, 0, 3);
    grid->addWidget(new QLabel(QString::fromUtf8("允许压降"), this), 1, 0);
    grid->addWidget(maxDrop_, 1, 1);
    grid->addWidget(dropUnit_, 1, 2, 1, 2);
    grid->addWidget(startButton_, 0, 4);
    grid->addWidget(stopButton_, 1, 4);
    grid->addWidget(saveButton_, 2, 4);
    grid->addWidget(status_, 2, 0, 1, 4);
    grid->addWidget(verdict_, 3, 0, 1, 5);
    grid->setRowStretch(4, 1);

    connect(startButton_, &QPushButton::clicked, this, [this] {
        // The index is -1 while the list is empty, that is, as long as the history holds no
        // instrument.
        if (instruments_->currentIndex() < 0) {
            return;
        }
        // The default 10 minutes become 600000 ms. Entry 1 of the unit list means the drop is a
        // percentage of the start value.
        start(static_cast<std::uint8_t>(instruments_->currentData().toInt()),
              {minutes_->value() * 60'000LL, maxDrop_->value(), dropUnit_->currentIndex() == 1});
    });
    connect(stopButton_, &QPushButton::clicked, this, [this] { stop(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { askAndSaveReport(); });
    // The timer also runs between tests, since its ticks keep the instrument list up to date.
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { onTick(); });
    timer_->start(kTickMs);
    fillInstruments();
}

void HoldPanel::start(std::uint8_t address, const orvell::HoldSettings& settings) {
    address_ = address;
    const std::int64_t now = nowMs();
    test_.emplace(settings, now);
    // One less than now, because onTick reads from takenThroughMs_ + 1: a reading stamped exactly
    // now still counts.
    takenThroughMs_ = now - 1;
    outcome_.reset();
    verdict_->clear();
    startButton_->setEnabled(false);
    stopButton_->setEnabled(true);
    saveButton_->setEnabled(false);
    // Shows the status at once instead of after the first timer tick.
    onTick();
}

void HoldPanel::stop() {
    if (test_) {
        onTick();
        finish(nowMs(), true);
    }
}

// Takes the readings recorded since the last tick into the test, shows where
// it stands, and ends it when its time is up.
void HoldPanel::onTick() {
    fillInstruments();
    if (!test_) {
        return;
    }
    const std::int64_t now = nowMs();
    if (const orvell::TrendSeries* series = history_.find(address_)) {
        // A tick can come after the test's end; readings past that end are left out.
        const std::int64_t until = std::min(now, test_->endMs());
        // Resumes just after the last reading taken, so no reading enters the test twice.
        for (std::size_t k = series->firstAtOrAfter(takenThroughMs_ + 1);
             k < series->size() && (*series)[k].timeMs <= until; ++k) {
            test_->add((*series)[k]);
            takenThroughMs_ = (*series)[k].timeMs;
        }
    }
    const orvell::HoldFigures f = test_->figures(now);
    // Rounded up to whole seconds: 59001 ms left shows as 1:00, and 0:00 appears only when no time
    // is left.
    const std::int64_t left = (test_->timeLeftMs(now) + 999) / 1000;
    status_->setText(QString::fromUtf8("剩余 %1:%2  起始值 %3  压降 %4  速率 %5 /分钟")
                         .arg(left / 60)
                         .arg(left % 60, 2, 10, QChar('0'))
                         .arg(f.startValue ? shownValue(*f.startValue) : QString("-"))
                         .arg(shownValue(f.drop))
                         .arg(shownValue(f.ratePerMinute)));
    if (test_->over(now)) {
        finish(now, false);
    }
}

void HoldPanel::finish(std::int64_t nowMs, bool stoppedEarly) {
    // The verdict starts empty because it is judged from the figures stored here. The end time is
    // capped at endMs, as the closing tick may come later.
    HoldOutcome outcome{address_, *test_, test_->figures(nowMs), {}, stoppedEarly,
                        std::min(nowMs, test_->endMs())};
    outcome.verdict = orvell::holdVerdict(outcome.figures, stoppedEarly);
    verdict_->setText(QString::fromUtf8("结论：%1%2")
                          .arg(holdVerdictText(outcome.verdict),
                               stoppedEarly ? QString::fromUtf8("（提前停止）") : QString()));
    outcome_ = std::move(outcome);
    // From here on onTick returns before the status line, so the last status stays on screen.
    test_.reset();
    startButton_->setEnabled(true);
    stopButton_->setEnabled(false);
    saveButton_->setEnabled(true);
}

// The instruments read so far, by address.
void HoldPanel::fillInstruments() {
    // An equal count is taken as no change, which spares the list a rebuild on every tick.
    if (instruments_->count() == static_cast<int>(history_.series().size())) {
        return;
    }
    const QVariant chosen = instruments_->currentData();
    instruments_->clear();
    for (const auto& entry : history_.series()) {
        instruments_->addItem(QString::fromUtf8("地址 %1").arg(entry.first), int{entry.first});
    }
    // The choice is restored by address, not position, since a new instrument can shift the
    // entries. If the address is not found, the first entry is chosen.
    const int again = instruments_->findData(chosen);
    instruments_->setCurrentIndex(again >= 0 ? again : 0);
}

bool HoldPanel::writeReport(const QString& csvPath, const QString& pdfPath) const {
    // Without an outcome nothing is written. The PDF is tried only after the CSV succeeds, so a
    // failed PDF leaves the CSV behind.
    return outcome_ && writeHoldCsv(*outcome_, csvPath) && writeHoldPdf(*outcome_, pdfPath);
}

void HoldPanel::askAndSaveReport() {
    QString path = QFileDialog::getSaveFileName(this, QString::fromUtf8("保存报告"), QString(),
                                                "PDF (*.pdf)");
    // The path is empty when the operator cancels the dialog.
    if (path.isEmpty()) {
        return;
    }
    // Both files share one base name: "a.pdf" and "a" each give a.csv and a.pdf.
    if (path.endsWith(".pdf", Qt::CaseInsensitive)) {
        path.chop(4);
    }
    if (!writeReport(path + ".csv", path + ".pdf")) {
        QMessageBox::warning(this, QString::fromUtf8("保压测试"),
                             QString::fromUtf8("无法写入报告：%1").arg(path));
    }
}
