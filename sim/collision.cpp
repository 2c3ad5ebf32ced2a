/*
 * Works out what the receiver sees when replies to one request overlap. The replies are sorted by
 * start, then each is either merged into the last one on the line or put after it. A merged entry
 * keeps the earlier start and character time and may grow longer, so a third reply is measured
 * against the merged length.
 */
#include "sim/collision.h"

#include <algorithm>
#include <optional>

namespace orvell::sim {

namespace {

constexpr std::uint8_t kIdleLine = 0xFF;

// The byte of `later`'s transmission that the line carries while `earlier` sends byte 0, once
// `later` starts; nothing when `later` starts after `earlier` has ended.
std::optional<std::size_t> overlapOffset(const Transmission& earlier, const Transmission& later) {
    if (later.delay == earlier.delay) {
        return 0;
    }
    const auto into = later.delay - earlier.delay;
    const auto length = earlier.characterTime * static_cast<Clock::rep>(earlier.bytes.size());
    if (into >= length) {
        return std::nullopt;
    }
    // At 2 ms a byte, a reply 7 ms behind starts on byte 3; the fraction is dropped.
    return static_cast<std::size_t>(into / earlier.characterTime);
}

}  // namespace

Bytes collide(const Bytes& first, const Bytes& later, std::size_t offset) {
    Bytes line = first;
    line.resize(std::max(first.size(), offset + later.size()), kIdleLine);
    for (std::size_t i = 0; i < later.size(); ++i) {
        // 0xF0 against 0x3C arrives as 0x30.
        line[offset + i] &= later[i];
    }
    return line;
}

std::vector<Transmission> collideOverlapping(std::vector<Transmission> replies) {
    std::stable_sort(
        replies.begin(), replies.end(),
        [](const Transmission& a, const Transmission& b) { return a.delay < b.delay; });
    std::vector<Transmission> onLine;
    for (Transmission& reply : replies) {
        const auto offset = onLine.empty() ? std::nullopt : overlapOffset(onLine.back(), reply);
        if (offset) {
            onLine.back().bytes = collide(onLine.back().bytes, reply.bytes, *offset);
        } else {
            onLine.push_back(std::move(reply));
        }
    }
    return onLine;
}

}  // namespace orvell::sim
