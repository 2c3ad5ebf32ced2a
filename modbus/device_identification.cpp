/*
 * Builds the identification request, measures a reply that may still be arriving, and takes a
 * complete one apart. The parser reads the object list only after the length function has walked
 * the same list and found its end exactly at the CRC, which keeps its own indexing in bounds. To
 * collect the objects of several replies, a caller asks again from the object
 * nextIdentificationObject() returns, until it returns nothing.
 */
#include "modbus/device_identification.h"

#include <algorithm>

#include "modbus/frame_length.h"
#include "modbus/function_codes.h"

namespace orvell {

namespace {

// Address, 2B, 0E, read code, conformity level, more follows, next object id,
// number of objects.
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kObjectCountAt = 7;
constexpr std::size_t kCrcBytes = 2;
constexpr std::uint8_t kNoMoreFollows = 0x00;
constexpr std::uint8_t kMoreFollows = 0xFF;

}  // namespace

Frame deviceIdentificationRequest(std::uint8_t slave, std::uint8_t firstObject) {
    Frame frame{slave, kEncapsulatedInterface, kReadDeviceIdentification, kBasicIdentification,
                firstObject};
    appendCrc(frame);
    return frame;
}

bool isDeviceIdentificationRequest(std::span<const std::uint8_t> frame) {
    // The size, five bytes and the CRC, is tested first so that the indexing after it stays in
    // bounds.
    return frame.size() == 7 && frame[1] == kEncapsulatedInterface &&
           frame[2] == kReadDeviceIdentification;
}

ReplyLength deviceIdentificationReplyLength(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderBytes) {
        return {Match::Open};
    }
    std::size_t at = kHeaderBytes;
    for (std::size_t object = 0; object < bytes[kObjectCountAt]; ++object) {
        // The object's id at `at`, its length at `at + 1`.
        if (at + 1 >= bytes.size()) {
            // Even an empty object needs its id, its length and the CRC after it; when those no
            // longer fit, waiting for more bytes is pointless.
            return at + 2 + kCrcBytes > kLongestRtuFrame ? ReplyLength{Match::No}
                                                         : ReplyLength{Match::Open};
        }
        // An object at 8 with length 5 moves `at` to 15; if it is the only one, the frame is 17
        // bytes long.
        at += 2 + std::size_t{bytes[at + 1]};
        if (at + kCrcBytes > kLongestRtuFrame) {
            return {Match::No};
        }
    }
    return {Match::Yes, at + kCrcBytes};
}

std::optional<DeviceIdentification> deviceIdentificationIn(std::span<const std::uint8_t> reply,
                                                           std::span<const std::uint8_t> request) {
    // The request is checked before its bytes are used, and the reply must have at least ten
    // bytes, a header and CRC without objects, before its own are.
    if (!isDeviceIdentificationRequest(request) || reply.size() < kHeaderBytes + kCrcBytes ||
        reply[0] != request[0] || reply[1] != kEncapsulatedInterface ||
        reply[2] != kReadDeviceIdentification || reply[3] != request[3] ||
        (reply[5] != kNoMoreFollows && reply[5] != kMoreFollows)) {
        return std::nullopt;
    }
    const ReplyLength length = deviceIdentificationReplyLength(reply);
    // Yes can come before the last value has arrived, so only the equal size proves that each
    // value is complete.
    if (length.known != Match::Yes || length.length != reply.size()) {
        return std::nullopt;
    }
    DeviceIdentification identification{
        .conformity = reply[4], .moreFollows = reply[5] == kMoreFollows, .nextObject = reply[6]};
    std::size_t at = kHeaderBytes;
    for (std::size_t object = 0; object < reply[kObjectCountAt]; ++object) {
        const auto value = reply.subspan(at + 2, reply[at + 1]);
        identification.objects.push_back({reply[at], std::string(value.begin(), value.end())});
        at += 2 + value.size();
    }
    return identification;
}

std::optional<std::uint8_t> nextIdentificationObject(const DeviceIdentification& reply,
                                                     std::uint8_t askedFrom) {
    // Asked from 0, a next object of 1 is followed, while 0 would repeat the question and 3 lies
    // past the revision.
    if (!reply.moreFollows || reply.nextObject <= askedFrom ||
        reply.nextObject > kRevisionObject) {
        return std::nullopt;
    }
    return reply.nextObject;
}

std::optional<std::string> identificationObject(const DeviceIdentification& identification,
                                                std::uint8_t id) {
    // If an id occurs twice, the first one in reply order is returned.
    const auto found =
        std::find_if(identification.objects.begin(), identification.objects.end(),
                     [id](const IdentificationObject& object) { return object.id == id; });
    if (found == identification.objects.end()) {
        return std::nullopt;
    }
    return found->value;
}

}  // namespace orvell
