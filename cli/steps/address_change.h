#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/exchange/bus_link.h"
#include "cli/exchange/reply_verdict.h"
#include "cli/steps/step_failure.h"

namespace orvell::cli {

// What answers at an address that is about to be given. It is asked twice,
// each time at the full wait: a reply lost once to noise must not let two
// instruments end up at one address.
struct AddressUse {
    enum class Kind {
        Free,      // nothing at all answered
        Answers,   // a reply, or a refusal
        Garbled,   // bytes that make no frame: two there, answering at once
        LineLost,  // the port's far end went away
    };
    Kind kind = Kind::Free;
    ReplyVerdict verdict{};  // of the read that found the address not free
};
AddressUse addressUse(BusLink& link, std::uint8_t address, std::chrono::microseconds wait);
// "address 17 already answers", "address 17 is answered garbled (...)", or,
// for a lost line, its cause.
std::string addressUseText(const AddressUse& use, std::uint8_t address,
                           std::chrono::microseconds wait);

// Register 0x0003 of `oldAddress` gets `newAddress`, and the registers are
// read back at the new address. The echo may come from the old address (most
// devices answer, then move) or from the new one; either is the write taken,
// and the read-back confirms it.
struct AddressChange {
    ReplyVerdict echo{};                     // what the write was answered with
    std::optional<std::uint8_t> echoedFrom;  // the echo's sender, when the write was taken
    std::optional<StepFailure> failure;      // none: confirmed at the new address
};
AddressChange changeAddress(BusLink& link, std::uint8_t oldAddress, std::uint8_t newAddress,
                            std::chrono::microseconds wait);

}  // namespace orvell::cli
