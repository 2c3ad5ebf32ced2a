#pragma once

#include <cstdint>

#include <QString>

#include "trend/hold_test.h"

// What a pressure-hold test on the trend page came to: its settings and
// readings, the figures at its end and the verdict.
struct HoldOutcome {
    std::uint8_t address = 0;
    orvell::HoldTest test{{}, 0};
    orvell::HoldFigures figures;
    orvell::HoldVerdict verdict = orvell::HoldVerdict::NotJudged;
    bool stoppedEarly = false;
    std::int64_t endedMs = 0;
};

// The verdict in the page's words.
QString holdVerdictText(orvell::HoldVerdict verdict);

// Every reading of the test as CSV, in the columns of `orvell-cli watch`.
bool writeHoldCsv(const HoldOutcome& outcome, const QString& path);
// One PDF page: the plot of the readings, the settings, the verdict and the
// figures, and whether the test was stopped early.
bool writeHoldPdf(const HoldOutcome& outcome, const QString& path);
