#include "modbus/frame_finder.h"

#include <algorithm>
#include <optional>

#include "modbus/byte_match.h"
#include "modbus/crc.h"
#include "modbus/device_identification.h"
#include "modbus/frame_fields.h"
#include "modbus/frame_length.h"
#include "modbus/frames.h"
#include "modbus/function_codes.h"
#include "modbus/registers.h"
#include "modbus/server_id.h"

namespace orvell {

namespace {

// b[k] of the bytes at hand, and only if it has arrived. Once they are final,
// a byte that has not arrived never will: what looks at it does not match.
class Head {
  public:
    Head(std::span<const std::uint8_t> bytes, bool final) : bytes_(bytes), final_(final) {}

    std::size_t count() const { return bytes_.size(); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    std::optional<std::uint8_t> at(std::size_t k) const {
        if (k >= bytes_.size()) {
            return std::nullopt;
        }
        return bytes_[k];
    }

    Match missing() const { return final_ ? Match::No : Match::Open; }

    template <class Condition>
    Match test(std::size_t k, Condition condition) const {
        const std::optional<std::uint8_t> byte = at(k);
        if (!byte) {
            return missing();
        }
        return condition(*byte) ? Match::Yes : Match::No;
    }

    Match is(std::size_t k, std::uint8_t value) const {
        return test(k, [value](std::uint8_t byte) { return byte == value; });
    }

    // b[k] b[k+1] as a word, high byte first.
    std::optional<std::uint16_t> word(std::size_t k) const {
        const std::optional<std::uint8_t> high = at(k);
        const std::optional<std::uint8_t> low = at(k + 1);
        if (!high || !low) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(*high << 8 | *low);
    }

    // Whether the first `length` bytes end in the CRC of those before them.
    Match crcCloses(std::size_t length) const {
        if (bytes_.size() < length) {
            return missing();
        }
        const std::uint16_t crc = crc16(bytes_.data(), length - 2);
        return bytes_[length - 2] == (crc & 0xFFU) && bytes_[length - 1] == (crc >> 8) ? Match::Yes
                                                                                       : Match::No;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    bool final_;
};

// One frame that may begin here: whether it does, and its length once known.
// `damaged`: its shape fits and every byte is here, but the CRC fails.
struct Candidate {
    FrameKind kind = FrameKind::Request;
    Match fits = Match::No;
    std::size_t length = 0;
    bool damaged = false;
};

// A Modbus frame whose first bytes have the shape `shape` and whose length
// `rule` gives: whole when its CRC closes it.
Candidate modbusFrame(const Head& b, FrameKind kind, Match shape,
                      const std::optional<FrameLength>& rule) {
    if (shape == Match::No || !rule) {
        return {kind};
    }
    std::size_t length = rule->fixed;
    if (rule->byteCountAt) {
        const std::optional<std::uint8_t> byteCount = b.at(*rule->byteCountAt);
        if (!byteCount) {
            return {kind, both(shape, b.missing())};
        }
        length += *byteCount;
    }
    if (length > kLongestRtuFrame) {
        return {kind};
    }
    const Match crc = b.crcCloses(length);
    const bool whole = b.count() >= length;
    return {kind, both(shape, crc), length, shape == Match::Yes && whole && crc == Match::No};
}

Match deviceAddress(const Head& b) {
    return b.test(0, [](std::uint8_t address) {
        return address >= kLowestSlaveAddress && address <= kHighestSlaveAddress;
    });
}

// The byte count that `count` registers or bits of `function` take.
std::size_t dataBytes(std::uint8_t function, std::uint16_t count) {
    const bool bits = function == kReadCoils || function == kReadDiscreteInputs ||
                      function == kWriteMultipleCoils;
    return bits ? (std::size_t{count} + 7) / 8 : 2 * std::size_t{count};
}

// A request: to a device, or a write to all of them (address 0); the byte
// count of a multiple write fits the count of registers or bits it writes.
Candidate request(const Head& b) {
    const std::optional<std::uint8_t> function = b.at(1);
    if (!function) {
        return {FrameKind::Request, b.missing()};
    }
    Match shape =
        isWriteFunction(*function) ? either(deviceAddress(b), b.is(0, 0)) : deviceAddress(b);
    if (*function == kWriteMultipleCoils || *function == kWriteMultipleRegisters) {
        const std::optional<std::uint16_t> count = b.word(4);
        shape = both(shape, count ? b.test(6,
                                           [&](std::uint8_t byteCount) {
                                               return byteCount == dataBytes(*function, *count);
                                           })
                                  : b.missing());
    }
    return modbusFrame(b, FrameKind::Request, shape, requestLength(*function));
}

// A reply from a device; a read reply carries at least one data byte.
Candidate anyReply(const Head& b) {
    const std::optional<std::uint8_t> function = b.at(1);
    if (!function) {
        return {FrameKind::Reply, b.missing()};
    }
    Match shape = deviceAddress(b);
    if (!isWriteFunction(*function) && *function < kExceptionBit) {
        shape = both(shape, b.test(2, [](std::uint8_t byteCount) { return byteCount > 0; }));
    }
    return modbusFrame(b, FrameKind::Reply, shape, replyLength(*function));
}

// The reply to the Modbus request `awaited`: from its device, to its function
// or the exception to it; a read reply carrying the data bytes the request
// asked for, a write echo repeating what the request wrote.
Candidate awaitedReply(const Head& b, std::span<const std::uint8_t> awaited) {
    const std::uint8_t function = awaited[1];
    const std::optional<std::uint8_t> answered = b.at(1);
    if (!answered) {
        return {FrameKind::Reply, both(b.is(0, awaited[0]), b.missing())};
    }
    Match shape = b.is(0, awaited[0]);
    if (*answered == (function | kExceptionBit)) {
        return modbusFrame(b, FrameKind::Reply, shape, replyLength(*answered));
    }
    shape = both(shape, b.is(1, function));
    if (isWriteFunction(function)) {
        for (std::size_t k = 2; k < 6; ++k) {
            shape = both(shape, b.is(k, awaited[k]));
        }
    } else {
        const auto count = wordAt(awaited, 4);
        shape = both(shape, b.test(2, [&](std::uint8_t byteCount) {
            return byteCount == dataBytes(function, count);
        }));
    }
    return modbusFrame(b, FrameKind::Reply, shape, replyLength(function));
}

// The reply to a request that asks a device who it is: from its device, to its
// function or the exception to it; a report of the server ID as long as its
// byte count says, a device identification to the read code asked, as long as
// its objects say.
Candidate identityReply(const Head& b, std::span<const std::uint8_t> awaited) {
    const std::uint8_t function = awaited[1];
    const std::optional<std::uint8_t> answered = b.at(1);
    Match shape = b.is(0, awaited[0]);
    if (!answered) {
        return {FrameKind::Reply, both(shape, b.missing())};
    }
    if (*answered == (function | kExceptionBit)) {
        return modbusFrame(b, FrameKind::Reply, shape, replyLength(*answered));
    }
    shape = both(shape, b.is(1, function));
    if (function == kReportServerId) {
        shape = both(shape, b.test(2, [](std::uint8_t byteCount) { return byteCount > 0; }));
        return modbusFrame(b, FrameKind::Reply, shape, FrameLength{5, 2});
    }
    shape = both(shape, both(b.is(2, kReadDeviceIdentification), b.is(3, awaited[3])));
    const ReplyLength length = deviceIdentificationReplyLength(b.bytes());
    if (shape == Match::No || length.known == Match::No) {
        return {FrameKind::Reply};
    }
    if (length.known == Match::Open) {
        return {FrameKind::Reply, both(shape, b.missing())};
    }
    return modbusFrame(b, FrameKind::Reply, shape, FrameLength{length.length});
}

Candidate temperatureQuery(const Head& b) {
    Match shape = Match::Yes;
    for (std::size_t k = 0; k < kTemperatureQuery.size(); ++k) {
        shape = both(shape, b.is(k, kTemperatureQuery[k]));
    }
    return {FrameKind::TemperatureQuery, shape, kTemperatureQuery.size()};
}

Candidate temperatureReply(const Head& b) {
    const Match shape =
        both(both(b.is(0, kAaMark), b.is(1, kTemperatureReplyLength)),
             both(b.is(2, kTemperatureCommand), b.is(kTemperatureReplyLength - 1, kAaMark)));
    return {FrameKind::TemperatureReply, shape, kTemperatureReplyLength};
}

}  // namespace

FoundFrame findFrame(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> awaited,
                     bool final) {
    const Head b(bytes, final);
    if (b.count() == 0) {
        return {};
    }
    std::array<Candidate, 5> candidates{};
    std::size_t n = 0;
    if (isTemperatureQuery(awaited)) {
        candidates[n++] = temperatureReply(b);
    } else if (isDeviceIdentificationRequest(awaited) || isReportServerIdRequest(awaited)) {
        candidates[n++] = identityReply(b, awaited);
    } else if (awaited.size() >= 8) {
        candidates[n++] = awaitedReply(b, awaited);
    }
    candidates[n++] = temperatureQuery(b);
    candidates[n++] = request(b);
    candidates[n++] = anyReply(b);
    if (!isTemperatureQuery(awaited)) {
        candidates[n++] = temperatureReply(b);
    }

    FoundFrame found{FoundFrame::Verdict::NoFrame};
    std::size_t damaged = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const Candidate& c = candidates[k];
        if (c.fits == Match::Yes) {
            return {FoundFrame::Verdict::Whole, c.kind, c.length};
        }
        if (c.fits == Match::Open) {
            return {FoundFrame::Verdict::NeedMore};
        }
        if (c.damaged && damaged < found.damaged.size()) {
            found.damaged[damaged++] = c.length;
        }
    }
    return found;
}

}  // namespace orvell
