#include <iostream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/run.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"

int main(int argc, char** argv) {
    orvell::cli::catchStopSignals();
    orvell::cli::Console console{std::cout, std::cerr, orvell::cli::standardErrorIsTerminal(),
                                 orvell::cli::stopRequested};
    return orvell::cli::run(std::vector<std::string>(argv + 1, argv + argc), console);
}
