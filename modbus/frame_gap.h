#pragma once

#include <chrono>
#include <cstdint>

namespace orvell {

// The silence that ends an RTU frame is 3.5 characters of 11 bits (start, 8
// data, parity or second stop, stop). The receive side never waits less than
// kShortestFrameGap: USB adapters hand bytes over in bursts, up to their
// latency timer (16 ms by default on common chips) apart, and the operating
// system may take a little longer still to wake the port's watcher, which
// times the bytes. 50 ms stays well below the shortest poll period (300 ms),
// so a value is back at the next poll.
inline constexpr std::chrono::microseconds kShortestFrameGap{50'000};

constexpr std::chrono::microseconds interFrameGap(std::uint32_t baudRate) {
    if (baudRate == 0) {
        return kShortestFrameGap;
    }
    const std::chrono::microseconds line{35LL * 11 * 1'000'000 / (10LL * baudRate)};
    return line > kShortestFrameGap ? line : kShortestFrameGap;
}

}  // namespace orvell
