/*
 * Converts between RTU frames and Modbus TCP frames: a request swaps its CRC for an MBAP header,
 * and a reply is turned back. Received bytes go through cutMbap first, which tells whether a whole
 * frame is there and how long it is. Exactly those bytes suit rtuFromMbap, while a bad header is
 * put into words by mbapProblemText.
 */
#include "modbus/mbap.h"

#include <cstdio>

#include "modbus/crc.h"

namespace orvell {

namespace {

// The RTU frame's address, function and CRC: the shortest frame.
constexpr std::size_t kShortestRtuFrame = 4;
constexpr std::size_t kCrcLength = 2;

std::uint16_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void putWord(Frame& frame, std::uint16_t word) {
    frame.push_back(static_cast<std::uint8_t>(word >> 8));
    frame.push_back(static_cast<std::uint8_t>(word & 0xFFU));
}

std::string hexWord(std::uint16_t word) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", word);
    return text;
}

}  // namespace

std::optional<Frame> mbapRequest(std::uint16_t transaction, std::span<const std::uint8_t> rtu) {
    // A CRC run over a frame together with its own CRC, low byte first, comes out as 0, so one
    // call checks it.
    if (rtu.size() < kShortestRtuFrame || crc16(rtu.data(), rtu.size()) != 0) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> unitAndPdu = rtu.first(rtu.size() - kCrcLength);
    if (unitAndPdu.size() > kMbapLongestLength) {
        return std::nullopt;
    }
    Frame frame;
    frame.reserve(kMbapHeaderLength - 1 + unitAndPdu.size());
    putWord(frame, transaction);
    putWord(frame, 0);
    // The length counts the address and all after it: 01 03 00 00 00 02 C4 0B loses its CRC and
    // gets 6.
    putWord(frame, static_cast<std::uint16_t>(unitAndPdu.size()));
    frame.insert(frame.end(), unitAndPdu.begin(), unitAndPdu.end());
    return frame;
}

MbapCut cutMbap(std::span<const std::uint8_t> stream) {
    // The length field is the last one needed to judge the header.
    constexpr std::size_t kThroughLength = 6;
    if (stream.size() < kThroughLength) {
        return {};
    }
    const std::uint16_t transaction = wordAt(stream, 0);
    const std::uint16_t protocol = wordAt(stream, 2);
    if (protocol != 0) {
        return {MbapCut::Kind::WrongProtocol, 0, transaction, protocol};
    }
    const std::uint16_t length = wordAt(stream, 4);
    // Tested before the body is waited for, so a bad length is reported after six bytes.
    if (length < kMbapShortestLength || length > kMbapLongestLength) {
        return {MbapCut::Kind::WrongLength, 0, transaction, length};
    }
    // Length 6 gives 12 bytes; anything beyond them in the stream isn't part of this frame.
    const std::size_t size = kThroughLength + length;
    if (stream.size() < size) {
        return {};
    }
    return {MbapCut::Kind::Whole, size, transaction, 0};
}

Frame rtuFromMbap(std::span<const std::uint8_t> mbap) {
    // The address is the header's last byte, hence the minus 1. The length field isn't read here,
    // so surplus bytes would end up in the frame and its CRC.
    Frame frame(mbap.begin() + kMbapHeaderLength - 1, mbap.end());
    const std::uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

std::string mbapProblemText(const MbapCut& cut) {
    switch (cut.kind) {
        case MbapCut::Kind::WrongProtocol:
            return "a reply with protocol identifier " + hexWord(cut.field) + ", not 0 (Modbus)";
        case MbapCut::Kind::WrongLength:
            return "a reply whose MBAP length is " + std::to_string(cut.field) + ", not " +
                   std::to_string(kMbapShortestLength) + " to " +
                   std::to_string(kMbapLongestLength);
        // Neither is a problem, so the text stays empty.
        case MbapCut::Kind::Incomplete:
        case MbapCut::Kind::Whole:
            break;
    }
    return {};
}

}  // namespace orvell
