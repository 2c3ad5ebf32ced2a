#pragma once

#include <chrono>

#include "cli/platform/console.h"

namespace orvell::cli {

// How often a wait looks at the operator's stop request.
inline constexpr std::chrono::milliseconds kStopCheck{20};

// Waits until `until`, looking at the operator's stop request every kStopCheck;
// false once the operator asked to stop.
bool restUntil(std::chrono::steady_clock::time_point until, Console& console);

}  // namespace orvell::cli
