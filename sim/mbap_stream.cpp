#include "sim/mbap_stream.h"

#include "modbus/frame_fields.h"

namespace orvell::sim {

namespace {

constexpr std::size_t kHeaderLength = 7;
// Where the length field sits, and what it counts: the unit identifier and the PDU.
constexpr std::size_t kLengthAt = 4;
constexpr std::size_t kUnitAt = 6;
constexpr std::uint16_t kShortestLength = 2;
constexpr std::uint16_t kLongestLength = 254;

}  // namespace

MbapCutter::Cut MbapCutter::feed(std::span<const std::uint8_t> bytes) {
    Cut cut;
    if (lost_) {
        cut.lost = true;
        return cut;
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::size_t at = 0;
    while (pending_.size() - at >= kHeaderLength) {
        const std::span<const std::uint8_t> head(pending_.data() + at, pending_.size() - at);
        const std::uint16_t length = wordAt(head, kLengthAt);
        if (length < kShortestLength || length > kLongestLength) {
            lost_ = true;
            cut.lost = true;
            pending_.clear();
            return cut;
        }
        // The header's first six bytes and then `length` bytes: unit identifier and PDU.
        const std::size_t whole = kUnitAt + length;
        if (head.size() < whole) {
            break;
        }
        if (wordAt(head, 2) != 0) {
            ++cut.wrongProtocol;
        } else {
            cut.frames.push_back({wordAt(head, 0), head[kUnitAt],
                                  Bytes(head.begin() + kHeaderLength, head.begin() + whole)});
        }
        at += whole;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return cut;
}

Bytes mbapBytes(const MbapFrame& frame) {
    Bytes bytes;
    appendU16(bytes, frame.transaction);
    appendU16(bytes, 0);
    appendU16(bytes, static_cast<std::uint16_t>(frame.pdu.size() + 1));
    bytes.push_back(frame.unit);
    bytes.insert(bytes.end(), frame.pdu.begin(), frame.pdu.end());
    return bytes;
}

}  // namespace orvell::sim
