/*
 * Finds where a frame ends when its function code does not tell its length, by running the CRC
 * from the first byte until it closes.
 */
#include "modbus/other_function_frames.h"

#include <algorithm>

#include "modbus/crc.h"
#include "modbus/frame_length.h"
#include "modbus/function_codes.h"
#include "modbus/registers.h"

namespace orvell {

namespace {

// Address, function and CRC: the shortest frame of any function.
constexpr std::size_t kShortestFrame = 4;

}  // namespace

bool isOtherFunction(std::uint8_t function) {
    return function != 0 && function < kExceptionBit && !requestLength(function) &&
           !replyLength(function);
}

std::size_t otherFunctionFrame(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kShortestFrame || bytes[0] < kLowestSlaveAddress ||
        bytes[0] > kHighestSlaveAddress || !isOtherFunction(bytes[1])) {
        return 0;
    }
    std::uint16_t crc = 0xFFFF;
    const std::size_t longest = std::min(kLongestRtuFrame, bytes.size());
    for (std::size_t length = 1; length <= longest; ++length) {
        crc = crc16Step(crc, bytes[length - 1]);
        // A CRC run over data and then over that data's own CRC bytes comes to 0, which marks the
        // end; a 0 before four bytes is passed over, as no frame is that short.
        if (length >= kShortestFrame && crc == 0) {
            return length;
        }
    }
    return 0;
}

}  // namespace orvell
