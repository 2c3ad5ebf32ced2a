#pragma once

namespace orvell::cli {

// What the program's exit status tells a script.
inline constexpr int kDone = 0;
inline constexpr int kNoAnswer = 1;  // the instrument or the bus did not answer as asked
inline constexpr int kBadUsage = 2;  // a usage error, or a port that cannot be opened

}  // namespace orvell::cli
