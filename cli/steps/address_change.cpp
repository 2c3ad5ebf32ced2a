#include "cli/steps/address_change.h"

#include "cli/exchange/instrument.h"
#include "cli/exit_status.h"
#include "cli/steps/presence.h"

namespace orvell::cli {

namespace {

constexpr int kUseChecks = 2;

std::string addressText(std::uint8_t address) {
    return "address " + std::to_string(address);
}

// Echoes that leave the change open: the write may have been stored.
bool echoMissed(const ReplyVerdict& echo) {
    return echo.cause == ReplyVerdict::Cause::TimedOut || echo.cause == ReplyVerdict::Cause::NoPath;
}

}  // namespace

AddressUse addressUse(BusLink& link, std::uint8_t address, std::chrono::microseconds wait) {
    for (int check = 0; check < kUseChecks; ++check) {
        const Answer<float> answer = readPrimaryValue(link, address, wait, Listen::WholeWait);
        if (answer.verdict.cause == ReplyVerdict::Cause::LineLost) {
            return {AddressUse::Kind::LineLost, answer.verdict};
        }
        const Presence presence = presenceIn(answer.exchange, address);
        if (presence.kind == Presence::Kind::One) {
            return {AddressUse::Kind::Answers, answer.verdict};
        }
        if (presence.kind == Presence::Kind::Several) {
            return {AddressUse::Kind::Several, answer.verdict, presence.cause};
        }
    }
    return {};
}

std::string addressUseText(const AddressUse& use, std::uint8_t address,
                           std::chrono::microseconds wait) {
    switch (use.kind) {
        case AddressUse::Kind::Silent:
            return addressText(address) + " is silent";
        case AddressUse::Kind::Answers:
            return addressText(address) + " already answers";
        case AddressUse::Kind::Several:
            return "two or more instruments answer at " + addressText(address) + " (" + use.cause +
                   ")";
        case AddressUse::Kind::LineLost:
            break;
    }
    return causeText(use.verdict, wait);
}

AddressChange changeAddress(BusLink& link, std::uint8_t oldAddress, std::uint8_t newAddress,
                            std::chrono::microseconds wait) {
    const BusLink::WriteUnderWay underWay(link);
    const Answer<std::uint8_t> echo = writeSlaveAddress(link, oldAddress, newAddress, wait);
    AddressChange change{.echo = echo.verdict, .echoedFrom = echo.value};
    const StepFailure echoFailure{"set-address " + std::to_string(oldAddress) + " to " +
                                      std::to_string(newAddress) + ": " +
                                      causeText(echo.verdict, wait),
                                  exitStatusOf(echo.verdict)};
    if (echo.verdict.cause != ReplyVerdict::Cause::Answered && !echoMissed(echo.verdict)) {
        change.failure = echoFailure;
        return change;
    }
    const Answer<CommRegisters> readBack =
        readCommRegisters(link, newAddress, wait, Listen::WholeWait);
    const Presence presence = presenceIn(readBack.exchange, newAddress);
    if (presence.kind == Presence::Kind::Several) {
        change.failure = {"two instruments now answer at " + std::to_string(newAddress) + " (" +
                              presence.cause + ")",
                          kBadUsage};
        return change;
    }
    if (echoMissed(echo.verdict) && !readBack.value) {
        change.failure = echoFailure;
        return change;
    }
    const std::string unconfirmed =
        addressText(newAddress) + " does not confirm the change on reading back: ";
    if (!readBack.value) {
        change.failure = {unconfirmed + causeText(readBack.verdict, wait),
                          exitStatusOf(readBack.verdict)};
    } else if (readBack.value->address != newAddress) {
        change.failure = {
            unconfirmed + "its address register holds " + std::to_string(readBack.value->address),
            kNoAnswer};
    }
    return change;
}

}  // namespace orvell::cli
