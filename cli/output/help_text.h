#pragma once

#include <string>

#include "cli/arguments/arguments.h"

namespace orvell::cli {

// orvell-cli --help: every command and option.
std::string generalHelp();
// orvell-cli COMMAND --help.
std::string commandHelp(Command command);

}  // namespace orvell::cli
