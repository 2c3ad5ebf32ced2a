#pragma once

#include <QString>

#include "trend/trend_csv.h"

// A value as the trend page shows it: three decimals and a decimal point.
inline QString shownValue(double value) {
    return QString::fromStdString(orvell::valueText(static_cast<float>(value)));
}
