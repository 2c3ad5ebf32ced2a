#pragma once

#include <chrono>
#include <cstddef>

#include "cli/line_choice.h"

namespace orvell::cli {

// A fast transaction's margin beyond the line's own times: the latency timer
// of common USB adapters (16 ms) and a little for the machine.
inline constexpr std::chrono::microseconds kFastMargin{20'000};
// The bytes of the longest request the tool sends and the longest reply it
// waits for: a read request, and the reply to a read of three registers.
inline constexpr std::size_t kLongestRequestBytes = 8;
inline constexpr std::size_t kLongestReplyBytes = 11;

// One character on the line: start bit, 8 data bits, a parity bit unless the
// parity is none, stop bit.
std::chrono::microseconds characterTime(const LineChoice& line);
// The time `bytes` characters take on the line.
std::chrono::microseconds wireTime(const LineChoice& line, std::size_t bytes);
// The silence of 3.5 characters that ends a frame.
std::chrono::microseconds frameSilence(const LineChoice& line);

// How long to wait for a reply once the request has left the line: the
// silence that ends the request, the longest reply, the silence an instrument
// may leave before it answers, and the margin.
std::chrono::microseconds fastTimeout(const LineChoice& line);

}  // namespace orvell::cli
