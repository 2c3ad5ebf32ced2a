#pragma once

#include <cstdint>
#include <optional>

#include <QWidget>

#include "pages/trend/hold_report.h"
#include "trend/trend_history.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

// The pressure-hold test on the trend page: the operator chooses an
// instrument that the window polls (monitored, or in the bus table), a
// duration and the drop allowed, and starts; the panel shows the time left,
// the start value, the drop and its rate as the readings come, and at the end
// the verdict, with a report of every reading (CSV) and a PDF page to save.
class HoldPanel final : public QWidget {
  public:
    static constexpr int kTickMs = 200;

    HoldPanel(QWidget* parent, const orvell::TrendHistory& history);

    // Starts a test of `address` from now, as the start button does with the
    // settings chosen.
    void start(std::uint8_t address, const orvell::HoldSettings& settings);
    // Ends a running test before its time.
    void stop();
    bool running() const { return test_.has_value(); }
    // The last test's outcome, once it has ended.
    const std::optional<HoldOutcome>& outcome() const { return outcome_; }
    // Writes the last outcome's report: false when there is none or a file
    // cannot be written.
    bool writeReport(const QString& csvPath, const QString& pdfPath) const;

    QLabel& status() const { return *status_; }
    QLabel& verdict() const { return *verdict_; }
    QComboBox& instruments() const { return *instruments_; }

  private:
    void onTick();
    void finish(std::int64_t nowMs, bool stoppedEarly);
    void fillInstruments();
    void askAndSaveReport();

    const orvell::TrendHistory& history_;
    QComboBox* instruments_ = nullptr;
    QSpinBox* minutes_ = nullptr;
    QDoubleSpinBox* maxDrop_ = nullptr;
    QComboBox* dropUnit_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* verdict_ = nullptr;
    QTimer* timer_ = nullptr;

    std::uint8_t address_ = 0;
    std::optional<orvell::HoldTest> test_;
    std::int64_t takenThroughMs_ = 0;  // readings up to this time are in the test
    std::optional<HoldOutcome> outcome_;
};
