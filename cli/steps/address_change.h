#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/exchange/bus_link.h"
#include "cli/exchange/reply_verdict.h"
#include "cli/steps/step_failure.h"

namespace orvell::cli {

// What answers at an address that is about to be given. It is read twice,
// each read heard for its whole wait: a reply lost once to noise must not let
// two instruments end up at one address, and a second instrument answering
// later than the first is heard too.
struct AddressUse {
    enum class Kind {
        Silent,    // nothing answered either read (a gateway's "nobody answered" included)
        Answers,   // one instrument: a reply, or a refusal
        Several,   // two or more: two replies to one read, or bytes that make no frame
        LineLost,  // the port's far end went away
    };
    Kind kind = Kind::Silent;
    ReplyVerdict verdict{};  // of the read that found the address not silent
    std::string cause{};     // Several: what showed it
};
AddressUse addressUse(BusLink& link, std::uint8_t address, std::chrono::microseconds wait);
// "address 17 already answers", "two or more instruments answer at address 17
// (...)", or, for a lost line, its cause.
std::string addressUseText(const AddressUse& use, std::uint8_t address,
                           std::chrono::microseconds wait);

// Register 0x0003 of `oldAddress` gets `newAddress`, and the registers are
// read back at the new address, heard for the whole wait. The echo may come
// from the old address (most devices answer, then move) or from the new one;
// either is the write taken, and the read-back confirms it. An echo that does
// not come (a slow device) is judged by the read-back too: the change may
// have taken. A second answer at the new address is two instruments there.
struct AddressChange {
    ReplyVerdict echo{};                     // what the write was answered with
    std::optional<std::uint8_t> echoedFrom;  // the echo's sender, when the write was taken
    std::optional<StepFailure> failure;      // none: confirmed at the new address
};
AddressChange changeAddress(BusLink& link, std::uint8_t oldAddress, std::uint8_t newAddress,
                            std::chrono::microseconds wait);

}  // namespace orvell::cli
