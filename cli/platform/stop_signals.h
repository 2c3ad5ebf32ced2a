#pragma once

namespace orvell::cli {

// From here on SIGINT and SIGTERM (Ctrl-C, a kill) only ask the program to
// stop: a command looks at stopRequested() between its requests and ends
// cleanly, its output complete.
void catchStopSignals();
bool stopRequested();

}  // namespace orvell::cli
