#pragma once

#include <chrono>
#include <functional>
#include <ostream>

namespace orvell::cli {

// How often a command that rests or waits for a reply looks at the stop
// request: a stop is heard well within 100 ms.
inline constexpr std::chrono::milliseconds kStopCheck{20};

// Where a command writes, and what it is told while it runs.
struct Console {
    std::ostream& out;
    std::ostream& err;
    bool progressBar = false;  // standard error is a terminal
    // True once the operator asked the program to stop (Ctrl-C).
    std::function<bool()> stopRequested = [] { return false; };
};

}  // namespace orvell::cli
