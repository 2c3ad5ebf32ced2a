#pragma once

namespace orvell::cli {

// From here on SIGINT, SIGTERM and SIGHUP (Ctrl-C, a kill, a dropped SSH
// connection; on Windows Ctrl+C, Ctrl+Break, the console closed) only ask the
// program to stop: a command looks at stopRequested() before each request and
// while it waits, and ends cleanly, its output complete. SIGPIPE is ignored: a
// closed standard output is a failed write, which the command sees.
void catchStopSignals();
bool stopRequested();

}  // namespace orvell::cli
