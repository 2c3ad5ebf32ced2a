/*
 * Puts a transmitter's faults in front of its ordinary answer, which respond gives when none
 * applies. The temperature query passes before any fault is looked at.
 */
#include "sim/faulty_response.h"

#include "modbus/exception_name.h"
#include "modbus/frames.h"

namespace orvell::sim {

std::optional<Bytes> respondWithFaults(Transmitter& transmitter,
                                       std::span<const std::uint8_t> frame, float primary) {
    if (isTemperatureQuery(frame)) {
        return respond(transmitter, frame, primary);
    }
    const Faults& faults = transmitter.faults;
    const std::uint8_t function = frame[1];
    // The order sets precedence: an exception code wins over locked, and locked over stuck.
    if (faults.exceptionCode) {
        return exceptionReply(transmitter.address, function, *faults.exceptionCode);
    }
    const bool write = function == orvell::kWriteMultipleRegisters;
    if (write && faults.locked) {
        return exceptionReply(transmitter.address, function, orvell::kServerDeviceFailure);
    }
    if (write && faults.stuck) {
        // The write lands in a copy that is then discarded, so the reply is the normal one.
        Transmitter unchanged = transmitter;
        return respond(unchanged, frame, primary);
    }
    return respond(transmitter, frame, primary);
}

}  // namespace orvell::sim
