/*
 * Checks the numbers of a read or write request before building its frame. Both entry points pass
 * their arguments through faultOf as long long, so a number too large for its field is refused and
 * not cut down to a valid one. The result holds either the frame or the reason for refusing.
 */
#include "modbus/register_request.h"

#include "modbus/registers.h"

namespace orvell {

namespace {

CheckedRequest refused(std::string reason) {
    return {.refusal = std::move(reason)};
}

// Why a device address, a first register and a count of registers cannot go
// into one request that takes at most `most` registers; empty when they can.
// `countRule` says how many the request takes.
std::string faultOf(long long slave, long long first, long long count, int most,
                    const std::string& countRule) {
    if (slave < kLowestSlaveAddress || slave > kHighestSlaveAddress) {
        return "address " + std::to_string(slave) + " is outside " +
               std::to_string(kLowestSlaveAddress) + " to " + std::to_string(kHighestSlaveAddress);
    }
    if (first < 0 || first >= kRegisterNumbers) {
        return "first register " + std::to_string(first) + " is outside 0 to " +
               std::to_string(kRegisterNumbers - 1);
    }
    // Bounding the count before the sum below also keeps that sum from overflowing.
    if (count < 1 || count > most) {
        return std::to_string(count) + " registers: " + countRule;
    }
    // The end may touch the limit but not cross it: from register kRegisterNumbers - 1, a count of
    // 1 fits and a count of 2 is refused.
    if (first + count > kRegisterNumbers) {
        return "registers " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
               " run past " + std::to_string(kRegisterNumbers - 1);
    }
    return {};
}

}  // namespace

CheckedRequest checkedReadRequest(long long slave, RegisterTable table, long long first,
                                  long long count) {
    std::string fault = faultOf(slave, first, count, kMostRegistersRead,
                                "a read takes 1 to " + std::to_string(kMostRegistersRead));
    if (!fault.empty()) {
        return refused(std::move(fault));
    }
    return {.frame =
                readRequest(static_cast<std::uint8_t>(slave), static_cast<std::uint16_t>(first),
                            static_cast<std::uint16_t>(count), table)};
}

CheckedRequest checkedWriteRequest(long long slave, long long first,
                                   std::span<const std::uint16_t> values, WriteFunction function) {
    const auto count = static_cast<long long>(values.size());
    const bool single = function == WriteFunction::Single;
    // An empty list has a count of 0 and is refused here, so values.front() below has an element
    // to read. Two values with function 0x06 are refused as well, not cut to the first.
    std::string fault =
        single ? faultOf(slave, first, count, 1, "function 0x06 writes one")
               : faultOf(slave, first, count, kMostRegistersWritten,
                         "a write takes 1 to " + std::to_string(kMostRegistersWritten));
    if (!fault.empty()) {
        return refused(std::move(fault));
    }
    const auto address = static_cast<std::uint8_t>(slave);
    const auto reg = static_cast<std::uint16_t>(first);
    return {.frame = single ? writeSingleRequest(address, reg, values.front())
                            : writeRequest(address, reg, values)};
}

}  // namespace orvell
