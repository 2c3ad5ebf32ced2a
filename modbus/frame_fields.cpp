/*
 * Reads ranges and register values from complete frames, at offsets that depend on the function
 * code. No bounds are tested here, so the length check made beforehand is what keeps the reads
 * inside the frame.
 */
#include "modbus/frame_fields.h"

#include "modbus/function_codes.h"

namespace orvell {

std::uint16_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

namespace {

// `byteCount` bytes of register values from frame[at]; a last odd byte is no
// register.
std::vector<std::uint16_t> words(std::span<const std::uint8_t> frame, std::size_t at,
                                 std::size_t byteCount) {
    std::vector<std::uint16_t> values;
    // A byte count of 5 gives the words at offsets 0 and 2. Adding to k, not subtracting from the
    // unsigned count, keeps a count of 0 from wrapping.
    for (std::size_t k = 0; k + 1 < byteCount; k += 2) {
        values.push_back(wordAt(frame, at + k));
    }
    return values;
}

}  // namespace

RegisterRange rangeNamed(std::span<const std::uint8_t> frame) {
    const std::uint8_t function = frame[1];
    // Bytes 4 and 5 of a single write hold the value, not a count.
    if (function == kWriteSingleCoil || function == kWriteSingleRegister) {
        return {wordAt(frame, 2), 1};
    }
    return {wordAt(frame, 2), wordAt(frame, 4)};
}

std::vector<std::uint16_t> valuesWritten(std::span<const std::uint8_t> request) {
    switch (request[1]) {
        case kWriteSingleRegister:
            return {wordAt(request, 4)};
        case kWriteMultipleRegisters:
            return words(request, 7, request[6]);
        default:
            return {};
    }
}

std::vector<std::uint16_t> valuesReplied(std::span<const std::uint8_t> reply) {
    switch (reply[1]) {
        case kReadHoldingRegisters:
        case kReadInputRegisters:
            return words(reply, 3, reply[2]);
        case kWriteSingleRegister:
            return {wordAt(reply, 4)};
        // The echo of a multiple write ends up here, as it repeats only the range.
        default:
            return {};
    }
}

}  // namespace orvell
