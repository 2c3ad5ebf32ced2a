/*
 * Decodes replies into values and gives nothing when address, function, length or marks do not
 * match. Register reads share one header test, after which the fixed offsets into the data are
 * known to exist. Register codes become line settings in a second step, so a caller can have the
 * raw codes even when they name no valid line.
 */
#include "cli/exchange/replies.h"

#include "modbus/frames.h"
#include "modbus/line_codes.h"
#include "modbus/registers.h"

namespace orvell::cli {

namespace {

constexpr std::size_t kAaReplyLength = 8;

// A read reply from `slave` carrying `byteCount` data bytes after its header.
bool readReplyOf(std::span<const std::uint8_t> reply, std::uint8_t slave, std::size_t byteCount) {
    // The length is tested before any index. For 4 data bytes the reply needs at least 7; a CRC
    // behind them does no harm.
    return reply.size() >= 3 + byteCount && reply[0] == slave &&
           reply[1] == kReadHoldingRegisters && reply[2] == byteCount;
}

// High byte first, as Modbus sends registers: 0x12 0x34 gives 0x1234. The caller must have checked
// that at + 1 exists.
std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

std::optional<float> primaryValueIn(std::span<const std::uint8_t> reply, std::uint8_t slave) {
    if (!readReplyOf(reply, slave, 4)) {
        return std::nullopt;
    }
    return registerFloat(reply.subspan<3, 4>());
}

std::optional<CommRegisters> commRegistersIn(std::span<const std::uint8_t> reply,
                                             std::uint8_t slave) {
    if (!readReplyOf(reply, slave, 2 * kCommRegisterCount)) {
        return std::nullopt;
    }
    // Data starts at byte 3 and each register takes two bytes, hence 3, 5 and 7.
    return CommRegisters{word(reply, 3), word(reply, 5), word(reply, 7)};
}

std::optional<LineChoice> registeredLine(const CommRegisters& registers) {
    // The fields are signed, so negative codes are refused too before the baud code indexes
    // kBaudRates.
    if (registers.parity < 0 || registers.parity >= kParityCodes || registers.baudCode < 0 ||
        registers.baudCode >= static_cast<int>(kBaudRates.size())) {
        return std::nullopt;
    }
    return LineChoice{kBaudRates[static_cast<std::size_t>(registers.baudCode)], registers.parity};
}

std::optional<float> temperatureIn(std::span<const std::uint8_t> reply) {
    // The length byte counts the whole frame, both marks included, so the closing mark sits at
    // index 7.
    if (reply.size() < kAaReplyLength || reply[0] != kAaMark || reply[1] != kAaReplyLength ||
        reply[2] != kTemperatureCommand || reply[kAaReplyLength - 1] != kAaMark) {
        return std::nullopt;
    }
    return aaFloat(reply.subspan<3, 4>());
}

bool echoesWrite(std::span<const std::uint8_t> reply, std::uint8_t slave,
                 std::uint16_t firstRegister, std::uint16_t count) {
    // Register and count sit at bytes 2 and 4, so six bytes are enough.
    return reply.size() >= 6 && reply[0] == slave && reply[1] == kWriteMultipleRegisters &&
           word(reply, 2) == firstRegister && word(reply, 4) == count;
}

}  // namespace orvell::cli
