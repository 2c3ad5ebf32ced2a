#pragma once

#include <cstdint>

namespace orvell {

// The Modbus function codes of register access, which the tool sends and reads back.
inline constexpr std::uint8_t kReadHoldingRegisters = 0x03;
inline constexpr std::uint8_t kReadInputRegisters = 0x04;
inline constexpr std::uint8_t kWriteSingleRegister = 0x06;
inline constexpr std::uint8_t kWriteMultipleRegisters = 0x10;

// The function codes of bit access (coils and discrete inputs). The tool sends none, but
// other masters poll other makers' devices with them on a shared bus, so their frames are
// told apart from garbage when the bus is listened to.
inline constexpr std::uint8_t kReadCoils = 0x01;
inline constexpr std::uint8_t kReadDiscreteInputs = 0x02;
inline constexpr std::uint8_t kWriteSingleCoil = 0x05;
inline constexpr std::uint8_t kWriteMultipleCoils = 0x0F;

// The functions that ask a device who it is: report server ID, and the
// encapsulated interface (0x2B) with its read of device identification (0x0E).
inline constexpr std::uint8_t kReportServerId = 0x11;
inline constexpr std::uint8_t kEncapsulatedInterface = 0x2B;
inline constexpr std::uint8_t kReadDeviceIdentification = 0x0E;

// The bit an exception reply sets in the function code it answers.
inline constexpr std::uint8_t kExceptionBit = 0x80;
// An instrument's refusal of a read of holding registers (0x83) and of a write of
// several registers (0x90), the reads and writes the window sends.
inline constexpr std::uint8_t kReadException = kReadHoldingRegisters | kExceptionBit;
inline constexpr std::uint8_t kWriteMultipleException = kWriteMultipleRegisters | kExceptionBit;

// The functions that write: their replies echo what they wrote, and a request
// to address 0 goes to every device and is answered by none.
constexpr bool isWriteFunction(std::uint8_t function) {
    return function == kWriteSingleCoil || function == kWriteSingleRegister ||
           function == kWriteMultipleCoils || function == kWriteMultipleRegisters;
}

}  // namespace orvell
