#include "modbus/frame_test.h"

#include <array>
#include <cassert>
#include <optional>

#include "modbus/byte_match.h"
#include "modbus/crc.h"
#include "modbus/frame_length.h"
#include "modbus/frames.h"

namespace orvell {

namespace {

constexpr std::uint8_t kMinAaLength = 4;  // AA L cmd AA

// b[k], the byte k places after the read position, and only if it has arrived.
class FrameBytes {
  public:
    explicit FrameBytes(const RingView& ring) : ring_(ring) { assert(ring.unread <= kMostUnread); }

    std::size_t count() const { return ring_.unread; }

    std::optional<std::uint8_t> at(std::size_t k) const {
        if (k >= ring_.unread) {
            return std::nullopt;
        }
        return ring_.data[(ring_.readPos + k) % ring_.data.size()];
    }

    Match is(std::size_t k, std::uint8_t value) const {
        const std::optional<std::uint8_t> byte = at(k);
        if (!byte) {
            return Match::Open;
        }
        return *byte == value ? Match::Yes : Match::No;
    }

    // CRC-16 over b[0] .. b[n-1]; all of them have arrived.
    std::uint16_t crc(std::size_t n) const {
        std::array<std::uint8_t, kMostUnread> run{};
        for (std::size_t k = 0; k < n; ++k) {
            run[k] = *at(k);
        }
        return crc16(run.data(), n);
    }

  private:
    const RingView& ring_;
};

// A Modbus frame of `length` bytes ends in the CRC of the bytes before it,
// low byte first. A length beyond the ring can never arrive whole.
Match crcClosesFrame(const FrameBytes& b, std::size_t length) {
    if (length > kMostUnread) {
        return Match::No;
    }
    const std::size_t covered = length - 2;
    if (b.count() <= covered) {
        return Match::Open;
    }
    const std::uint16_t crc = b.crc(covered);
    return both(b.is(covered, static_cast<std::uint8_t>(crc & 0xFFU)),
                b.is(covered + 1, static_cast<std::uint8_t>(crc >> 8)));
}

// The replies the window takes: a read of holding registers, the echo of a
// write of several, and their exception replies.
bool windowReply(std::uint8_t function) {
    return function == kReadHoldingRegisters || function == kWriteMultipleRegisters ||
           function == kReadException || function == kWriteMultipleException;
}

// The length the function byte b[1] implies: a read reply carries its byte
// count in b[2], a write echo is 8 bytes, an exception reply 5. Open while
// those bytes are on their way, No when b[1] is no reply the window takes.
struct ImpliedLength {
    Match known = Match::Open;
    std::size_t bytes = 0;
};

ImpliedLength impliedLength(const FrameBytes& b) {
    const std::optional<std::uint8_t> function = b.at(1);
    if (!function) {
        return {};
    }
    if (!windowReply(*function)) {
        return {Match::No};
    }
    const FrameLength length = *replyLength(*function);
    if (!length.byteCountAt) {
        return {Match::Yes, length.fixed};
    }
    const std::optional<std::uint8_t> byteCount = b.at(*length.byteCountAt);
    return byteCount ? ImpliedLength{Match::Yes, length.fixed + *byteCount} : ImpliedLength{};
}

// A Modbus frame whose CRC closes it at the length its function implies.
Match modbusRule(const FrameBytes& b, const ImpliedLength& length) {
    return length.known == Match::Yes ? crcClosesFrame(b, length.bytes) : length.known;
}

// AA L cmd ... AA: b[0] and b[L-1] are 0xAA, nothing else is checked.
Match aaRule(const FrameBytes& b) {
    const std::optional<std::uint8_t> length = b.at(1);
    Match closing = Match::Open;
    if (length) {
        closing = *length < kMinAaLength ? Match::No : b.is(*length - 1U, kAaMark);
    }
    return both(b.is(0, kAaMark), closing);
}

}  // namespace

FrameJudgement testFrame(const RingView& ring, const FilterInputs& filter) {
    const FrameBytes b(ring);
    if (b.count() == 0) {
        return {FrameVerdict::NeedMore};
    }
    // The pre-filter: which frames are taken as Modbus replies. The echo of a
    // write to register 0x0002 is known by b[1] and b[3], that of an address
    // change by b[1], b[3] and b[5]; they may still be on their way, so the
    // choice itself can be open.
    const bool anySender = filter.searchState == 1 || filter.pending == RequestCode::PollBusValue;
    const bool monitorReply = filter.pending == RequestCode::PollPrimaryValue;
    const bool addressChange = filter.pending == RequestCode::WriteSlaveAddress;
    // A write echo names its first register in b[2], b[3] and its quantity in
    // b[4], b[5]; the low bytes tell them apart.
    const Match parityEcho = both(b.is(1, kWriteMultipleRegisters), b.is(3, 0x02));
    const Match addressEcho =
        both(both(b.is(1, kWriteMultipleRegisters), b.is(3, 0x03)), b.is(5, 0x01));
    // An address change is answered with its echo or refused.
    const Match addressAnswer = either(addressEcho, b.is(1, kWriteMultipleException));
    const Match fromExpectedSender =
        either(either(b.is(0, filter.targetAddress),
                      monitorReply ? b.is(0, filter.monitoredAddress) : Match::No),
               addressChange ? both(b.is(0, filter.addressChangedFrom), addressAnswer) : Match::No);
    const Match modbusExpected = anySender ? Match::Yes : either(fromExpectedSender, parityEcho);
    const ImpliedLength length = impliedLength(b);
    const Match modbus = modbusRule(b, length);
    const Match passes =
        either(both(modbusExpected, modbus), both(negate(modbusExpected), aaRule(b)));
    switch (passes) {
        case Match::Yes:
            return {FrameVerdict::Complete};
        case Match::Open:
            return {FrameVerdict::NeedMore};
        case Match::No:
            break;
    }
    // Another instrument's frame: skipped whole once it is complete, so that no
    // AA look-alike inside it is ever handed over. A frame that stops arriving
    // is abandoned by the receive buffer after the line has been quiet.
    switch (modbus) {
        case Match::Yes:
            return {FrameVerdict::Drop, length.bytes};
        case Match::Open:
            return {FrameVerdict::NeedMore};
        case Match::No:
            break;
    }
    return {FrameVerdict::Drop, 1};
}

}  // namespace orvell
