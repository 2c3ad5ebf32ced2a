#pragma once

#include <chrono>

#include "cli/platform/console.h"

namespace orvell::cli {

// Waits until `until`, looking at the operator's stop request every kStopCheck;
// false once the operator asked to stop.
bool restUntil(std::chrono::steady_clock::time_point until, Console& console);

}  // namespace orvell::cli
