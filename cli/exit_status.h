#pragma once

namespace orvell::cli {

// What the program's exit status tells a script, the same for every command
// (the help's table says it in words).
inline constexpr int kDone = 0;
inline constexpr int kNoAnswer = 1;  // the instrument or the bus did not answer as asked
inline constexpr int kBadUsage = 2;  // a usage error, a port or an output that fails
inline constexpr int kForbidden = 3;  // what the bus holds forbids it: a taken address
inline constexpr int kStopped = 130;  // stopped before done (Ctrl-C, as shells count it)

}  // namespace orvell::cli
