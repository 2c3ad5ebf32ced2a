/*
 * Judges who answers at an address, picks the next address to give and turns the facts of a
 * finished round into its report row. Nothing here talks to the bus or keeps state between calls:
 * presenceAt works on exchanges already heard, nextAddress on the sets it is handed, and recordOf
 * on a RoundFacts filled in as the round went on.
 */
#include "cli/steps/commission_round.h"

#include <algorithm>

#include "cli/exchange/replies.h"
#include "modbus/frames.h"

namespace orvell::cli {

namespace {

// A reply to a read, or its refusal.
bool answersARead(const Frame& frame) {
    // The size test comes first so that frame[1] exists. Masking the exception bit lets a refusal,
    // function 0x83, pass like the plain reply 0x03.
    return frame.size() >= 3 && (frame[1] & ~kExceptionBit) == kReadHoldingRegisters;
}

}  // namespace

Presence presenceAt(std::span<const Exchange> reads, std::uint8_t address) {
    // An empty span proves nothing, so it starts as false and ends as Nobody.
    bool everyReadAnswered = !reads.empty();
    for (const Exchange& read : reads) {
        if (!read.garbage.empty()) {
            return {Presence::Kind::Several,
                    causeText(judgeExchange({.garbage = read.garbage}, false), {})};
        }
        const bool second = std::any_of(read.strays.begin(), read.strays.end(), [&](const auto& f) {
            return f.bytes.front() == address && answersARead(f.bytes);
        });
        if (second) {
            return {Presence::Kind::Several,
                    "two replies from address " + std::to_string(address) + " to one request"};
        }
        everyReadAnswered = everyReadAnswered && read.reply.has_value();
    }
    return {everyReadAnswered ? Presence::Kind::One : Presence::Kind::Nobody, {}};
}

std::optional<std::uint8_t> nextAddress(const std::vector<std::uint8_t>& list,
                                        const std::set<std::uint8_t>& given,
                                        const std::set<std::uint8_t>& inUse) {
    for (const std::uint8_t address : list) {
        // With list {2, 3, 4}, 2 given and 3 in use, the result is 4. Nothing is marked as taken
        // here, so asking again with the same sets gives 4 again.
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
    // The record starts out as Failed, so this early return needs to add just the cause; the
    // readings stay empty.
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
    // Temperature is left out of the test: with value and registers read, the record is
    // commissioned even though its cause may say "address 5, temperature: ...".
    if (reading.value && reading.registers) {
        record.outcome = CommissionRecord::Outcome::Commissioned;
    }
    return record;
}

}  // namespace orvell::cli
