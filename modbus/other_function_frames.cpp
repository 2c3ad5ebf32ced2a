#include "modbus/other_function_frames.h"

#include <algorithm>
#include <optional>

#include "modbus/crc.h"
#include "modbus/frame_length.h"
#include "modbus/function_codes.h"
#include "modbus/registers.h"

namespace orvell {

namespace {

// Address, function and CRC: the shortest frame of any function.
constexpr std::size_t kShortestFrame = 4;

bool beginsOne(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kShortestFrame && bytes[0] >= kLowestSlaveAddress &&
           bytes[0] <= kHighestSlaveAddress && isOtherFunction(bytes[1]);
}

}  // namespace

bool isOtherFunction(std::uint8_t function) {
    return function != 0 && function < kExceptionBit && !requestLength(function) &&
           !replyLength(function);
}

std::vector<std::size_t> otherFunctionFrames(std::span<const std::uint8_t> run) {
    // from[end]: where the frame ending at `end` begins, for the ends that
    // a chain of frames from the start of the run reaches.
    std::vector<std::optional<std::size_t>> from(run.size() + 1);
    from[0] = 0;
    for (std::size_t start = 0; start < run.size(); ++start) {
        if (!from[start] || !beginsOne(run.subspan(start))) {
            continue;
        }
        std::uint16_t crc = 0xFFFF;
        const std::size_t longest = std::min(kLongestRtuFrame, run.size() - start);
        for (std::size_t length = 1; length <= longest; ++length) {
            crc = crc16Step(crc, run[start + length - 1]);
            // The first close is the frame's: a CRC of 0 stays 0 over the zero bytes
            // (a line driver's turnaround) that may follow it.
            if (length >= kShortestFrame && crc == 0) {
                if (!from[start + length]) {
                    from[start + length] = start;
                }
                break;
            }
        }
    }
    std::vector<std::size_t> lengths;
    if (run.empty() || !from[run.size()]) {
        return lengths;
    }
    for (std::size_t end = run.size(); end > 0; end = *from[end]) {
        lengths.push_back(end - *from[end]);
    }
    std::reverse(lengths.begin(), lengths.end());
    return lengths;
}

}  // namespace orvell
