#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "cli/exchange/exchange.h"

namespace orvell::cli {

// Who answers at an address, from what reads of it heard, each for its whole
// wait. A second reply to one read, or bytes begun after the request that make
// no frame (two replies overlapping, one breaking the other's CRC), mean two or
// more instruments: new transmitters all leave the factory at one address, and
// two connected at once answer together, at once or one after the other. What
// began to arrive before the request is the late reply to an earlier one and
// tells of nobody twice; a gateway's word that nobody answered (exception 0x0A
// or 0x0B) is nobody.
struct Presence {
    enum class Kind { Nobody, One, Several };
    Kind kind = Kind::Nobody;
    std::string cause{};  // Several: what showed it, in words
    bool operator==(const Presence&) const = default;
};

// One read of `address`.
Presence presenceIn(const Exchange& read, std::uint8_t address);
// Several reads: Several as soon as one of them says so, One when every one
// found one, Nobody otherwise (a read that got no reply leaves it open whether
// anyone is there).
Presence presenceAt(std::span<const Exchange> reads, std::uint8_t address);

}  // namespace orvell::cli
