#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "modbus/frames.h"

namespace orvell {

// A search probes slave addresses 1 to 247 in turn, starting here.
inline constexpr std::uint16_t kFirstProbeAddress = 1;

// The probe that starts a search: the primary value of address 1.
Frame firstSearchProbe();

// One step of a running search, taken 300 ms after the probe of `probe` was
// sent: the reply then ready (if any) is examined, the next address probed.
struct SearchStep {
    std::optional<std::uint8_t> found{};  // the probed address, when it answered
    std::uint16_t nextProbe = kFirstProbeAddress;
    int progress = 0;             // progress bar, 0-100
    bool ends = false;            // the last address has been examined
    std::optional<Frame> send{};  // the next probe, unless the search ends
    bool operator==(const SearchStep&) const = default;
};

SearchStep searchStep(std::uint16_t probe, std::optional<std::span<const std::uint8_t>> reply);

// The closing message of a search, run to its end or aborted.
std::string searchResultText(int foundCount);

}  // namespace orvell
