#pragma once

#include <string>

namespace orvell::cli {

// A step of a change that failed: what to say, and the exit status it ends a
// command with.
struct StepFailure {
    std::string text;
    int status = 0;
    bool operator==(const StepFailure&) const = default;
};

}  // namespace orvell::cli
