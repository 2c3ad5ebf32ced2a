#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modbus/byte_match.h"
#include "modbus/frames.h"

namespace orvell {

// Read device identification (function 0x2B, MEI type 0x0E), read code 01: the
// basic objects, vendor name (object 0), product code (1) and revision (2).
inline constexpr std::uint8_t kBasicIdentification = 0x01;
inline constexpr std::uint8_t kVendorNameObject = 0x00;
inline constexpr std::uint8_t kProductCodeObject = 0x01;
inline constexpr std::uint8_t kRevisionObject = 0x02;

// addr 2B 0E 01 first CRC: 7 bytes. A device answers with the basic objects
// from `firstObject` on, as many as fit in its reply.
Frame deviceIdentificationRequest(std::uint8_t slave, std::uint8_t firstObject = kVendorNameObject);

// Whether `frame` is such a request (its CRC is not looked at).
bool isDeviceIdentificationRequest(std::span<const std::uint8_t> frame);

// How long the reply that begins at the first of `bytes` is, as far as the
// bytes at hand tell: its header (address, 2B 0E, read code, conformity level,
// more follows, next object id, number of objects), each object's id, length
// and value, then the CRC. `known` is Open while a length byte it needs has not
// arrived, No when the objects run past the longest RTU frame, Yes with
// `length`. Only the bytes at hand are looked at.
struct ReplyLength {
    Match known = Match::Open;
    std::size_t length = 0;
    bool operator==(const ReplyLength&) const = default;
};
ReplyLength deviceIdentificationReplyLength(std::span<const std::uint8_t> bytes);

struct IdentificationObject {
    std::uint8_t id = 0;
    std::string value;  // the bytes as the device sent them
    bool operator==(const IdentificationObject&) const = default;
};

struct DeviceIdentification {
    std::uint8_t conformity = 0;
    bool moreFollows = false;
    std::uint8_t nextObject = 0;
    std::vector<IdentificationObject> objects{};
    bool operator==(const DeviceIdentification&) const = default;
};

// What a whole reply to `request` (from deviceIdentificationRequest, CRC
// checked by whoever found the frame) says: from the device asked, to the read
// code asked, "more follows" 00 or FF, and objects whose lengths end exactly
// at the CRC. Nothing for anything else.
std::optional<DeviceIdentification> deviceIdentificationIn(std::span<const std::uint8_t> reply,
                                                           std::span<const std::uint8_t> request);

// The object to ask from next when a reply to a request from `askedFrom` says
// more follows: its next object id, if that is past `askedFrom` and a basic
// object, so that the asking always ends. Nothing when nothing more is to be
// asked.
std::optional<std::uint8_t> nextIdentificationObject(const DeviceIdentification& reply,
                                                     std::uint8_t askedFrom);

// The value of object `id`, if a reply carried it.
std::optional<std::string> identificationObject(const DeviceIdentification& identification,
                                                std::uint8_t id);

}  // namespace orvell
