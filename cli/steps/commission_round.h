#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "cli/steps/commission_record.h"
#include "cli/exchange/exchange.h"
#include "cli/exchange/reply_verdict.h"
#include "cli/output/results.h"

namespace orvell::cli {

// Who answers at the factory address, from what reads of it heard. A garbled
// reply, or a second reply to one read, means two or more instruments: new
// transmitters all leave the factory at one address, and two connected at once
// answer together. A read that got no reply leaves it open whether anyone is
// there.
struct Presence {
    enum class Kind { Nobody, One, Several };
    Kind kind = Kind::Nobody;
    std::string cause{};  // Several: what showed it, in words
    bool operator==(const Presence&) const = default;
};
Presence presenceAt(std::span<const Exchange> reads, std::uint8_t address);

// The next address to give: the first of the list neither given (in the
// report, or in this run) nor found in use on the bus.
std::optional<std::uint8_t> nextAddress(const std::vector<std::uint8_t>& list,
                                        const std::set<std::uint8_t>& given,
                                        const std::set<std::uint8_t>& inUse);

// What one round did to the instrument at the factory address, step by step;
// a step not reached is empty.
struct RoundFacts {
    std::uint8_t factoryAddress = 1;
    std::uint8_t newAddress = 0;  // the address written
    ReplyVerdict addressEcho{};   // what the write was answered with
    std::optional<std::string> addressFailure{};
    std::optional<std::string> lineFailure{};  // the line change, when asked
    // Read at the new address and settings, once the changes were confirmed.
    std::optional<ReadResult> reading{};
};
// The round's record: commissioned once every step is confirmed and the
// value and registers are read back; failed with the first failed step's cause
// otherwise. A missing temperature (a device without the AA query) is said,
// but fails nothing. The new address counts as given unless its write was
// refused, which stores nothing: a write that went unanswered, or was echoed
// and not confirmed, may have been stored.
CommissionRecord recordOf(const RoundFacts& facts, std::string time);

}  // namespace orvell::cli
