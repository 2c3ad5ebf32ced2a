#pragma once

#include <string>
#include <vector>

#include "cli/platform/console.h"

namespace orvell::cli {

// The whole program but its signals and terminal: reads the arguments that
// follow the program name, runs the command, and returns the exit status.
int run(const std::vector<std::string>& args, Console& console);

}  // namespace orvell::cli
