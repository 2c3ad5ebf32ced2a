#pragma once

#include <cstdint>
#include <string>

namespace orvell {

// The exception codes a Modbus device answers with, by the names the standard gives them.
inline constexpr std::uint8_t kIllegalFunction = 0x01;
inline constexpr std::uint8_t kIllegalDataAddress = 0x02;
inline constexpr std::uint8_t kIllegalDataValue = 0x03;
inline constexpr std::uint8_t kServerDeviceFailure = 0x04;
// A gateway's own answers: it has no path to the device asked, or the device did not answer it.
// Either way nobody answered.
inline constexpr std::uint8_t kGatewayPathUnavailable = 0x0A;
inline constexpr std::uint8_t kGatewayTargetFailed = 0x0B;

// "illegal data address" for 0x02; "exception 0x2A" for a code the standard does not name.
std::string exceptionName(std::uint8_t code);

}  // namespace orvell
