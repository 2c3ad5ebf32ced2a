/*
 * Sets up the stop signals first, then gives run() the arguments without the program's name and a
 * console on the standard streams; its result is the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/platform/console.h"
#include "cli/run.h"
#include "cli/platform/stop_signals.h"
#include "cli/platform/terminal.h"

int main(int argc, char** argv) {
    orvell::cli::catchStopSignals();
    orvell::cli::Console console{std::cout, std::cerr, orvell::cli::standardErrorIsTerminal(),
                                 orvell::cli::stopRequested};
    return orvell::cli::run(std::vector<std::string>(argv + 1, argv + argc), console);
}
