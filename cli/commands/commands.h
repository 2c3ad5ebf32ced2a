/*
 * Gives the commands one signature, so that a caller can run whichever was chosen in the same way
 * and pass its status on.
 */
#pragma once

#include "cli/arguments/arguments.h"
#include "cli/platform/console.h"

namespace orvell::cli {

// Each command runs with checked arguments and returns the exit status.
int runPorts(const Arguments& arguments, Console& console);
int runScan(const Arguments& arguments, Console& console);
int runRead(const Arguments& arguments, Console& console);
int runWatch(const Arguments& arguments, Console& console);
int runSetAddress(const Arguments& arguments, Console& console);
int runSetLine(const Arguments& arguments, Console& console);
// A run stopped early returns kStopped even if some transmitters failed. When the report already
// holds every address, it returns kDone without opening the port.
int runCommission(const Arguments& arguments, Console& console);
int runRegs(const Arguments& arguments, Console& console);
int runWriteRegs(const Arguments& arguments, Console& console);
int runListen(const Arguments& arguments, Console& console);
int runInfo(const Arguments& arguments, Console& console);
int runHold(const Arguments& arguments, Console& console);

}  // namespace orvell::cli
