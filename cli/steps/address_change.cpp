/*
 * Gives an instrument a new address in two steps that a caller runs in order. addressUse finds out
 * whether anything answers at the new address, and addressUseText words the result; changeAddress
 * then writes the address and reads it back. changeAddress does not ask whether the new address is
 * free, so the caller has to do that first. Nothing is printed here: failures go back as text with
 * an exit status.
 */
#include "cli/steps/address_change.h"

#include "cli/exit_status.h"
#include "cli/exchange/instrument.h"

namespace orvell::cli {

namespace {

constexpr int kUseChecks = 2;

std::string addressText(std::uint8_t address) {
    return "address " + std::to_string(address);
}

}  // namespace

AddressUse addressUse(BusLink& link, std::uint8_t address, std::chrono::microseconds wait) {
    // The first sign of use ends the loop, so Free takes silence in both checks. Silence followed
    // by a reply gives Answers.
    for (int check = 0; check < kUseChecks; ++check) {
        const Answer<float> answer = readPrimaryValue(link, address, wait);
        if (answer.verdict.cause == ReplyVerdict::Cause::LineLost) {
            return {AddressUse::Kind::LineLost, answer.verdict};
        }
        if (answer.exchange.reply) {
            return {AddressUse::Kind::Answers, answer.verdict};
        }
        if (!answer.exchange.garbage.empty()) {
            return {AddressUse::Kind::Garbled, answer.verdict};
        }
    }
    // The defaults of AddressUse: kind Free and an empty verdict.
    return {};
}

std::string addressUseText(const AddressUse& use, std::uint8_t address,
                           std::chrono::microseconds wait) {
    switch (use.kind) {
        case AddressUse::Kind::Free:
            return addressText(address) + " is free";
        case AddressUse::Kind::Answers:
            return addressText(address) + " already answers";
        case AddressUse::Kind::Garbled:
            return addressText(address) + " is answered garbled (" + causeText(use.verdict, wait) +
                   ")";
        // The cause is given without the address, since it is the line that went away.
        case AddressUse::Kind::LineLost:
            break;
    }
    return causeText(use.verdict, wait);
}

AddressChange changeAddress(BusLink& link, std::uint8_t oldAddress, std::uint8_t newAddress,
                            std::chrono::microseconds wait) {
    // Lives until the function returns, so it spans the write and the read-back alike.
    const BusLink::WriteUnderWay underWay(link);
    const Answer<std::uint8_t> echo = writeSlaveAddress(link, oldAddress, newAddress, wait);
    AddressChange change{.echo = echo.verdict, .echoedFrom = echo.value};
    // Without an accepted write there is nothing to confirm, so the read-back is skipped.
    if (echo.verdict.cause != ReplyVerdict::Cause::Answered) {
        change.failure = {"set-address " + std::to_string(oldAddress) + " to " +
                              std::to_string(newAddress) + ": " + causeText(echo.verdict, wait),
                          exitStatusOf(echo.verdict)};
        return change;
    }
    const std::string unconfirmed =
        addressText(newAddress) + " does not confirm the change on reading back: ";
    const Answer<CommRegisters> readBack = readCommRegisters(link, newAddress, wait);
    if (!readBack.value) {
        change.failure = {unconfirmed + causeText(readBack.verdict, wait),
                          exitStatusOf(readBack.verdict)};
    } else if (readBack.value->address != newAddress) {
        // An instrument did reply at the new address, but its register disagrees; there is no
        // failing verdict to take a status from, so kNoAnswer is set directly.
        change.failure = {
            unconfirmed + "its address register holds " + std::to_string(readBack.value->address),
            kNoAnswer};
    }
    return change;
}

}  // namespace orvell::cli
