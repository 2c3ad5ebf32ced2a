/*
 * Builds the report server ID request and takes the data bytes out of a reply, whose length must
 * agree with its own byte count.
 */
#include "modbus/server_id.h"

#include "modbus/function_codes.h"

namespace orvell {

namespace {

// Address, function, byte count; the CRC.
constexpr std::size_t kHeaderBytes = 3;
constexpr std::size_t kCrcBytes = 2;

}  // namespace

Frame reportServerIdRequest(std::uint8_t slave) {
    Frame frame{slave, kReportServerId};
    appendCrc(frame);
    return frame;
}

bool isReportServerIdRequest(std::span<const std::uint8_t> frame) {
    return frame.size() == 4 && frame[1] == kReportServerId;
}

std::optional<std::vector<std::uint8_t>> serverIdIn(std::span<const std::uint8_t> reply,
                                                    std::uint8_t slave) {
    // The size is checked first, so the indexing after it stays in bounds and the subtraction
    // cannot wrap below zero. A reply of 8 bytes must carry a count of 3.
    if (reply.size() < kHeaderBytes + kCrcBytes || reply[0] != slave ||
        reply[1] != kReportServerId || reply[2] == 0 ||
        std::size_t{reply[2]} != reply.size() - kHeaderBytes - kCrcBytes) {
        return std::nullopt;
    }
    const auto data = reply.subspan(kHeaderBytes, reply[2]);
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

}  // namespace orvell
