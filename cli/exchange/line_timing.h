#pragma once

#include <chrono>
#include <cstddef>

#include "app/timing.h"
#include "cli/arguments/line_choice.h"

namespace orvell::cli {

// How long an instrument may take to answer: transmitters take 5 to 100 ms and
// more, and the window waits as long for each reply (app/timing.h). Every wait
// for a reply that matters (a reading, a change, the check that an address is
// free) is this long unless the operator says otherwise.
inline constexpr std::chrono::milliseconds kInstrumentWait = Timing{}.searchStep;
// What a fast scan's short wait allows the machine beyond the line's own times:
// the watcher thread's hand-over of the first bytes.
inline constexpr std::chrono::microseconds kMachineMargin{10'000};
// The latency timer of common USB adapters: bytes of a frame may arrive this
// far apart.
inline constexpr std::chrono::microseconds kAdapterLatency{16'000};
// How long past its end a wait is held for bytes the system took in before the
// end and the port's watcher thread has not read yet (a busy machine keeps it
// from the processor now and then).
inline constexpr std::chrono::milliseconds kUnreadGrace{200};
// The bytes of the longest request the tool sends.
inline constexpr std::size_t kLongestRequestBytes = 8;

// One character on the line: start bit, 8 data bits, a parity bit unless the
// parity is none, stop bit.
std::chrono::microseconds characterTime(const LineChoice& line);
// The time `bytes` characters take on the line.
std::chrono::microseconds wireTime(const LineChoice& line, std::size_t bytes);
// The silence of 3.5 characters that ends a frame.
std::chrono::microseconds frameSilence(const LineChoice& line);

// A fast scan's wait for a reply once the request has left the line: the
// silence an instrument leaves before it answers, the first character of its
// reply and the machine's margin. A reply that has begun by then is heard to
// its end; one that begins later is heard during the next probe and taken for
// what it is, a late reply.
std::chrono::microseconds fastTimeout(const LineChoice& line);

}  // namespace orvell::cli
