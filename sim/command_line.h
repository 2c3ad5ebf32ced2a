#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/sim_bus.h"

namespace orvell::sim {

// What the command line of orvell-sim asks for.
struct CommandLine {
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    // Why the command line was refused, when it was.
    std::string error;
    SimBusOptions bus;
    // Where the traffic log goes: empty for nowhere, "-" for standard output.
    std::string logPath;
    // End when this process ends.
    std::optional<long> exitWithPid;
    // Where control commands come from: empty for nowhere, "-" for standard input.
    std::string controlPath;
};

// Reads the arguments that follow the program name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string usage();

}  // namespace orvell::sim
