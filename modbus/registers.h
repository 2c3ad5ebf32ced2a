#pragma once

#include <cstdint>

namespace orvell {

// The holding registers of a transmitter: the primary value as a float in
// 0x0000-0x0001, then the parity code, the slave address and the baud code.
inline constexpr std::uint16_t kPrimaryValueRegister = 0x0000;
inline constexpr std::uint16_t kParityRegister = 0x0002;
inline constexpr std::uint16_t kAddressRegister = 0x0003;
inline constexpr std::uint16_t kBaudRegister = 0x0004;
// Parity code, slave address and baud code, read and written together.
inline constexpr std::uint16_t kCommRegisterCount = 3;

// Slave addresses an instrument can have.
inline constexpr std::uint8_t kLowestSlaveAddress = 1;
inline constexpr std::uint8_t kHighestSlaveAddress = 247;

}  // namespace orvell
