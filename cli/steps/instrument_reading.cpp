/*
 * Reads an instrument in three steps, value, registers and temperature, and stores for a failed
 * step its cause in words beside the empty result. Each step decides whether the next is worth its
 * wait. A step that was skipped leaves both its result and its cause empty, which tells it apart
 * from one that failed.
 */
#include "cli/steps/instrument_reading.h"

#include "cli/exchange/instrument.h"

namespace orvell::cli {

InstrumentReading readInstrument(BusLink& link, std::uint8_t address,
                                 std::chrono::microseconds wait, bool temperature) {
    InstrumentReading reading{.result = {.address = address}};
    ReadResult& result = reading.result;
    const Answer<float> value = readPrimaryValue(link, address, wait);
    result.value = value.value;
    reading.valueVerdict = value.verdict;
    if (!result.value) {
        result.valueCause = causeText(value.verdict, wait);
    }
    // Other failures of the value, such as a timeout, still let the registers be asked, since one
    // answer of the two is enough to go on.
    if (value.verdict.cause == ReplyVerdict::Cause::LineLost) {
        return reading;
    }
    const Answer<CommRegisters> registers = readCommRegisters(link, address, wait);
    result.registers = registers.value;
    if (!result.registers) {
        result.registersCause = causeText(registers.verdict, wait);
    }
    if (!result.value && !result.registers) {
        return reading;
    }
    // A port that cannot carry the AA query has said so once.
    if (temperature && link.carriesAaQuery()) {
        const Answer<float> answer = readTemperature(link, wait);
        result.temperature = answer.value;
        if (!answer.value) {
            result.temperatureCause =
                causeText(answer.verdict, wait) +
                (answer.verdict.cause == ReplyVerdict::Cause::TimedOut
                     ? " (an instrument that does not know the temperature query stays silent)"
                     : "");
        }
    }
    return reading;
}

}  // namespace orvell::cli
