#include "cli/exchange/replies.h"

#include <algorithm>

#include "modbus/frame_fields.h"
#include "modbus/frames.h"
#include "modbus/line_codes.h"
#include "modbus/registers.h"

namespace orvell::cli {

namespace {

constexpr std::size_t kEchoedBytes = 6;  // address, function, two words

}  // namespace

std::optional<std::vector<std::uint16_t>> registersIn(std::span<const std::uint8_t> reply,
                                                      std::span<const std::uint8_t> request) {
    const RegisterRange asked = rangeNamed(request);
    if (reply.size() < 3 || reply[0] != request[0] || reply[1] != request[1] ||
        reply[2] != 2 * asked.count || reply.size() < 3 + std::size_t{reply[2]}) {
        return std::nullopt;
    }
    return valuesReplied(reply);
}

bool echoesRequest(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request) {
    return reply.size() >= kEchoedBytes && request.size() >= kEchoedBytes &&
           std::equal(request.begin(), request.begin() + kEchoedBytes, reply.begin());
}

std::optional<float> primaryValueIn(std::span<const std::uint8_t> reply, std::uint8_t slave) {
    if (!registersIn(reply, primaryValueRequest(slave))) {
        return std::nullopt;
    }
    return registerFloat(reply.subspan<3, 4>());
}

std::optional<CommRegisters> commRegistersIn(std::span<const std::uint8_t> reply,
                                             std::uint8_t slave) {
    const auto values = registersIn(reply, readRequest(slave, kParityRegister, kCommRegisterCount));
    if (!values) {
        return std::nullopt;
    }
    return CommRegisters{(*values)[0], (*values)[1], (*values)[2]};
}

std::optional<LineChoice> registeredLine(const CommRegisters& registers) {
    if (registers.parity < 0 || registers.parity >= kParityCodes || registers.baudCode < 0 ||
        registers.baudCode >= static_cast<int>(kBaudRates.size())) {
        return std::nullopt;
    }
    return LineChoice{kBaudRates[static_cast<std::size_t>(registers.baudCode)], registers.parity};
}

std::optional<float> temperatureIn(std::span<const std::uint8_t> reply) {
    if (reply.size() < kTemperatureReplyLength || reply[0] != kAaMark ||
        reply[1] != kTemperatureReplyLength || reply[2] != kTemperatureCommand ||
        reply[kTemperatureReplyLength - 1] != kAaMark) {
        return std::nullopt;
    }
    return aaFloat(reply.subspan<3, 4>());
}

}  // namespace orvell::cli
