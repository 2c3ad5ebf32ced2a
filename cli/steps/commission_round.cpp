#include "cli/steps/commission_round.h"

#include "cli/exchange/replies.h"

namespace orvell::cli {

std::optional<std::uint8_t> nextAddress(const std::vector<std::uint8_t>& list,
                                        const std::set<std::uint8_t>& given,
                                        const std::set<std::uint8_t>& inUse) {
    for (const std::uint8_t address : list) {
        if (!given.contains(address) && !inUse.contains(address)) {
            return address;
        }
    }
    return std::nullopt;
}

CommissionRecord recordOf(const RoundFacts& facts, std::string time) {
    CommissionRecord record{.time = std::move(time), .factoryAddress = facts.factoryAddress};
    if (facts.addressEcho.cause != ReplyVerdict::Cause::Refused) {
        record.newAddress = facts.newAddress;
    }
    const std::optional<std::string>& stepFailure =
        facts.addressFailure ? facts.addressFailure : facts.lineFailure;
    if (stepFailure || !facts.reading) {
        record.cause = stepFailure.value_or("the round ended before the read-back");
        return record;
    }
    const ReadResult& reading = *facts.reading;
    record.value = reading.value;
    record.temperature = reading.temperature;
    if (reading.registers) {
        record.line = registeredLine(*reading.registers);
    }
    std::string missing;
    const auto note = [&](const char* what, const std::string& cause) {
        if (!cause.empty()) {
            missing += (missing.empty() ? "" : "; ") + std::string(what) + ": " + cause;
        }
    };
    note("value", reading.valueCause);
    note("registers", reading.registersCause);
    note("temperature", reading.temperatureCause);
    record.cause =
        missing.empty() ? "" : "address " + std::to_string(facts.newAddress) + ", " + missing;
    if (reading.value && reading.registers) {
        record.outcome = CommissionRecord::Outcome::Commissioned;
    }
    return record;
}

}  // namespace orvell::cli
