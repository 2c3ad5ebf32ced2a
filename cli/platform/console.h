#pragma once

#include <functional>
#include <ostream>

namespace orvell::cli {

// Where a command writes, and what it is told while it runs.
struct Console {
    std::ostream& out;
    std::ostream& err;
    bool progressBar = false;  // standard error is a terminal
    // True once the operator asked the program to stop (Ctrl-C).
    std::function<bool()> stopRequested = [] { return false; };
};

}  // namespace orvell::cli
