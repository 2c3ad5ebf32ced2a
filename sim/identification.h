#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sim/rtu_frame.h"

namespace orvell::sim {

// The encapsulated interface (0x2B) and its Read Device Identification (MEI type 0x0E), and
// Report Server ID (0x11).
inline constexpr std::uint8_t kEncapsulatedInterface = 0x2B;
inline constexpr std::uint8_t kReadDeviceIdentification = 0x0E;
inline constexpr std::uint8_t kReportServerId = 0x11;
// Read device ID codes: the basic objects as a stream, and one object alone.
inline constexpr std::uint8_t kBasicIdentification = 0x01;
inline constexpr std::uint8_t kOneObject = 0x04;

// The basic objects 0 to 2: vendor name, product code, major and minor revision.
using Identification = std::array<std::string, 3>;
// No object text is longer, so that all three fit one reply.
inline constexpr std::size_t kLongestObjectText = 64;
// No server ID is longer.
inline constexpr std::size_t kLongestServerId = 64;

// A device's answer to a Read Device Identification request (`frame`, address and CRC
// included) with its basic objects: the stream of them from the object asked for (from the
// first if it names none), or the one object asked for; an exception reply to a request it
// cannot serve.
Bytes identificationReply(std::uint8_t address, const Identification& objects,
                          std::span<const std::uint8_t> frame);

// A device's answer to Report Server ID (`frame`, address and CRC included): `serverId` after
// its byte count.
Bytes serverIdReply(std::uint8_t address, std::span<const std::uint8_t> serverId,
                    std::span<const std::uint8_t> frame);

}  // namespace orvell::sim
