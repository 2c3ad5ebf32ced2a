#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "trend/trend_history.h"

namespace orvell {

// The recorded readings as CSV, in the columns of `orvell-cli watch`: the time
// (ISO 8601 in UTC with milliseconds), then one column per instrument,
// "address N", in the order of the addresses. A row per time at which
// something was read, in time order; an instrument not read then, or that did
// not answer, has an empty cell.
void writeTrendCsv(std::ostream& out, const TrendHistory& history);

// "2026-12-15T19:39:32.662Z" for `timeMs` milliseconds since the epoch.
std::string isoTime(std::int64_t timeMs);
// A value with three decimals and a decimal point, whatever the locale.
std::string valueText(float value);

}  // namespace orvell
