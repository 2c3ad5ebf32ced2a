/*
 * Simulates how a pressure transmitter answers one request frame. Control enters at respond(),
 * which settles whether the frame gets an answer, then hands it by function code to the register
 * helpers or the identification replies. Reads work on a snapshot from holdingRegisters(). Writes
 * go through accepts() for every value before store() touches the caller's Transmitter, the only
 * state changed here and kept between frames. No reply at all means silence on the line, while a
 * refusal is a reply of its own built by exceptionReply().
 */
#include "sim/transmitter.h"

#include <algorithm>
#include <bit>

#include "modbus/frames.h"
#include "modbus/function_codes.h"
#include "sim/frame_cutter.h"

namespace orvell::sim {

namespace {

// In a write request the values follow the address (1 byte), function (1), first register (2),
// quantity (2) and byte count (1).
constexpr std::size_t kWriteDataOffset = 7;

// The values are unsigned, so the parity and baud codes need only an upper bound. The address
// needs both, which keeps 0 and anything above 247 from being stored.
bool accepts(std::uint16_t reg, std::uint16_t value) {
    switch (reg) {
        case kRegParity:
            return value <= kMaxParityCode;
        case kRegAddress:
            return value >= kMinSlaveAddress && value <= kMaxSlaveAddress;
        case kRegBaud:
            return value <= kMaxBaudCode;
        default:
            return false;
    }
}

void store(Transmitter& transmitter, std::uint16_t reg, std::uint16_t value) {
    switch (reg) {
        case kRegParity:
            transmitter.parityCode = value;
            break;
        case kRegAddress:
            // The narrowing loses nothing once accepts() has passed the value, as 247 fits in a
            // byte.
            transmitter.address = static_cast<std::uint8_t>(value);
            break;
        case kRegBaud:
            transmitter.baudCode = value;
            break;
        default:
            break;
    }
}

std::optional<Bytes> readRegisters(const Transmitter& transmitter,
                                   std::span<const std::uint8_t> frame, float primary) {
    // A frame of the wrong length gets silence, not an exception. The check comes before the
    // fields are read because respond() has made sure of four bytes only.
    if (requestLength(frame) != frame.size()) {
        return std::nullopt;
    }
    const std::uint16_t first = wordAt(frame, 2);
    const std::uint16_t quantity = wordAt(frame, 4);
    // Quantity is judged before the range, so a request for 0 registers at an address outside the
    // map is refused with code 3, not 2.
    if (quantity == 0 || quantity > kMostRegistersRead) {
        return exceptionReply(transmitter.address, kReadHoldingRegisters, kIllegalDataValue);
    }
    // The sum is computed as int, so a first register of 0xFFFF cannot wrap round to a small
    // number. First 3 with quantity 2 gives 5 and passes; first 4 with quantity 2 gives 6 and is
    // refused.
    if (first + quantity > kRegisterCount) {
        return exceptionReply(transmitter.address, kReadHoldingRegisters, kIllegalDataAddress);
    }
    // Both halves of the float come from the same `primary`, so one reply never mixes two
    // readings.
    const auto registers = holdingRegisters(transmitter, primary);
    Bytes reply{transmitter.address, kReadHoldingRegisters,
                static_cast<std::uint8_t>(2 * quantity)};
    for (std::uint16_t reg = first; reg < first + quantity; ++reg) {
        appendU16(reply, registers[reg]);
    }
    appendCrc(reply);
    return reply;
}

std::optional<Bytes> writeRegisters(Transmitter& transmitter, std::span<const std::uint8_t> frame) {
    if (requestLength(frame) != frame.size()) {
        return std::nullopt;
    }
    const std::uint16_t first = wordAt(frame, 2);
    const std::uint16_t quantity = wordAt(frame, 4);
    const std::uint8_t byteCount = frame[6];
    // The byte count must agree with the quantity, 6 for three registers, since valueOf() below
    // finds the values from the quantity alone.
    if (quantity == 0 || quantity > kMostRegistersWritten || byteCount != 2 * quantity) {
        return exceptionReply(transmitter.address, kWriteMultipleRegisters, kIllegalDataValue);
    }
    if (first < kFirstWritableRegister || first + quantity > kRegisterCount) {
        return exceptionReply(transmitter.address, kWriteMultipleRegisters, kIllegalDataAddress);
    }
    // Every value is checked before any is stored, so a refused write changes nothing.
    const auto valueOf = [&](std::uint16_t reg) {
        // With first = 2, register 3 is the second value and starts at byte 7 + 2 * 1 = 9.
        return wordAt(frame, kWriteDataOffset + 2 * static_cast<std::size_t>(reg - first));
    };
    for (std::uint16_t reg = first; reg < first + quantity; ++reg) {
        if (!accepts(reg, valueOf(reg))) {
            return exceptionReply(transmitter.address, kWriteMultipleRegisters, kIllegalDataValue);
        }
    }
    // Kept before the loop below, which may overwrite the address. If a device at 1 is told to
    // become 5, the echo starts with 1 for FromOldAddress and with 5 for FromNewAddress.
    const std::uint8_t heardAt = transmitter.address;
    for (std::uint16_t reg = first; reg < first + quantity; ++reg) {
        store(transmitter, reg, valueOf(reg));
    }
    const bool fromOld = transmitter.addressEcho == AddressEcho::FromOldAddress;
    Bytes reply{fromOld ? heardAt : transmitter.address, kWriteMultipleRegisters};
    appendU16(reply, first);
    appendU16(reply, quantity);
    appendCrc(reply);
    return reply;
}

// The float goes out lowest byte first, the reverse of the register order, and without a CRC:
// 25.0F is 0x41C80000 and is sent as 00 00 C8 41 between the command and the closing mark.
Bytes temperatureReply(float temperature) {
    const auto bits = std::bit_cast<std::uint32_t>(temperature);
    return Bytes{kAaMark,
                 static_cast<std::uint8_t>(kTemperatureReplyLength),
                 kTemperatureCommand,
                 static_cast<std::uint8_t>(bits & 0xFFU),
                 static_cast<std::uint8_t>((bits >> 8) & 0xFFU),
                 static_cast<std::uint8_t>((bits >> 16) & 0xFFU),
                 static_cast<std::uint8_t>(bits >> 24),
                 kAaMark};
}

}  // namespace

std::array<std::uint16_t, kRegisterCount> holdingRegisters(const Transmitter& transmitter,
                                                           float primary) {
    const auto bits = std::bit_cast<std::uint32_t>(primary);
    // The position in this list is the register number, so the order must match the kReg
    // constants. A primary value of 100.0F is 0x42C80000, giving 0x42C8 in register 0 and 0 in
    // register 1.
    return {static_cast<std::uint16_t>(bits >> 16), static_cast<std::uint16_t>(bits & 0xFFFFU),
            transmitter.parityCode, transmitter.address, transmitter.baudCode};
}

std::optional<Bytes> respond(Transmitter& transmitter, std::span<const std::uint8_t> frame,
                             float primary) {
    // Tested before the address and CRC, because this query is no Modbus frame and would be
    // dropped by the check below. It is answered whatever the slave address is.
    if (transmitter.knowsTemperatureQuery && isTemperatureQuery(frame)) {
        return temperatureReply(transmitter.temperature);
    }
    // Four bytes are the least a frame can have: address, function and two of CRC. The size is
    // tested first so that frame[0] exists. A frame for another address must stay unanswered, or
    // two devices would talk at once on a shared line.
    if (frame.size() < 4 || frame[0] != transmitter.address || !crcMatches(frame)) {
        return std::nullopt;
    }
    switch (frame[1]) {
        case kReadHoldingRegisters:
            return readRegisters(transmitter, frame, primary);
        case kWriteMultipleRegisters:
            return writeRegisters(transmitter, frame);
        case kEncapsulatedInterface:
            // A device without these objects leaves the switch and refuses the function like an
            // unknown one.
            if (transmitter.identification) {
                return identificationReply(transmitter.address, *transmitter.identification, frame);
            }
            break;
        case kReportServerId:
            if (transmitter.serverId) {
                return serverIdReply(transmitter.address, *transmitter.serverId, frame);
            }
            break;
        default:
            break;
    }
    return exceptionReply(transmitter.address, frame[1], kIllegalFunction);
}

Bytes exceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code) {
    Bytes reply{address, static_cast<std::uint8_t>(function | kExceptionBit), code};
    appendCrc(reply);
    return reply;
}

}  // namespace orvell::sim
