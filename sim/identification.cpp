#include "sim/identification.h"

#include "sim/transmitter.h"

namespace orvell::sim {

namespace {

// Address, function, MEI type, read device ID code, object id, CRC.
constexpr std::size_t kIdentificationRequestLength = 7;
// Address, function, CRC.
constexpr std::size_t kServerIdRequestLength = 4;
// Basic identification, as a stream and object by object.
constexpr std::uint8_t kConformityLevel = 0x81;
constexpr std::uint8_t kObjectCount = 3;

void appendObject(Bytes& reply, std::uint8_t id, const std::string& text) {
    reply.push_back(id);
    reply.push_back(static_cast<std::uint8_t>(text.size()));
    reply.insert(reply.end(), text.begin(), text.end());
}

}  // namespace

Bytes identificationReply(std::uint8_t address, const Identification& objects,
                          std::span<const std::uint8_t> frame) {
    if (frame.size() != kIdentificationRequestLength) {
        return exceptionReply(address, kEncapsulatedInterface, kIllegalDataValue);
    }
    const std::uint8_t meiType = frame[2];
    const std::uint8_t readCode = frame[3];
    const std::uint8_t objectId = frame[4];
    if (meiType != kReadDeviceIdentification) {
        return exceptionReply(address, kEncapsulatedInterface, kIllegalFunction);
    }
    if (readCode < kBasicIdentification || readCode > kOneObject) {
        return exceptionReply(address, kEncapsulatedInterface, kIllegalDataValue);
    }
    if (readCode == kOneObject && objectId >= kObjectCount) {
        return exceptionReply(address, kEncapsulatedInterface, kIllegalDataAddress);
    }
    // Asked for the regular or extended objects, a device of the basic level answers with what
    // it has; a stream from an object it does not know starts at the first.
    const std::uint8_t first = objectId < kObjectCount ? objectId : 0;
    const std::uint8_t end = readCode == kOneObject ? first + 1 : kObjectCount;
    Bytes reply{address,
                kEncapsulatedInterface,
                kReadDeviceIdentification,
                readCode,
                kConformityLevel,
                0x00 /* no more follows */,
                0x00 /* next object */,
                static_cast<std::uint8_t>(end - first)};
    for (std::uint8_t id = first; id < end; ++id) {
        appendObject(reply, id, objects[id]);
    }
    appendCrc(reply);
    return reply;
}

Bytes serverIdReply(std::uint8_t address, std::span<const std::uint8_t> serverId,
                    std::span<const std::uint8_t> frame) {
    if (frame.size() != kServerIdRequestLength) {
        return exceptionReply(address, kReportServerId, kIllegalDataValue);
    }
    Bytes reply{address, kReportServerId, static_cast<std::uint8_t>(serverId.size())};
    reply.insert(reply.end(), serverId.begin(), serverId.end());
    appendCrc(reply);
    return reply;
}

}  // namespace orvell::sim
