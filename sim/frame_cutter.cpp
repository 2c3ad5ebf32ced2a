/*
 * Collects incoming bytes in pending_ and hands them out as frames, ended by an announced length
 * or by silence. feed first lets expire end what an earlier silence closed, then adds its bytes
 * singly. Between calls, deadline tells the caller when to call expire, and the same gap should be
 * given to each.
 */
#include "sim/frame_cutter.h"

#include "modbus/frames.h"
#include "modbus/function_codes.h"

namespace orvell::sim {

namespace {

constexpr std::size_t kReadRequestSize = 8;
constexpr std::size_t kWriteRequestOverhead = 9;
constexpr std::size_t kShortestAaFrame = 4;
// No Modbus RTU frame is longer; bytes of unknown length beyond this are garbage.
constexpr std::size_t kLongestFrame = 256;

}  // namespace

std::optional<std::size_t> requestLength(std::span<const std::uint8_t> head) {
    if (head.size() < 2) {
        return std::nullopt;
    }
    const std::uint8_t second = head[1];
    const bool modbusFunction =
        second == kReadHoldingRegisters || second == kWriteMultipleRegisters;
    // The function is checked first: AA 03 is a Modbus read of 8 bytes, while AA 06 announces a
    // frame of 6.
    if (head[0] == kAaMark && !modbusFunction) {
        if (second < kShortestAaFrame) {
            return std::nullopt;
        }
        return second;
    }
    if (second == kReadHoldingRegisters) {
        return kReadRequestSize;
    }
    // The byte count is the seventh byte, so seven must be in: a count of 4 gives 9 + 4 = 13.
    if (second == kWriteMultipleRegisters && head.size() > 6) {
        return kWriteRequestOverhead + head[6];
    }
    return std::nullopt;
}

std::vector<CutFrame> FrameCutter::feed(std::span<const std::uint8_t> bytes, Clock::time_point now,
                                        Clock::duration gap) {
    std::vector<CutFrame> frames;
    // This must precede the new bytes, or they would join a frame that had already ended.
    if (auto ended = expire(now, gap)) {
        frames.push_back(std::move(*ended));
    }
    for (const std::uint8_t byte : bytes) {
        pending_.push_back(byte);
        const auto length = pendingLength();
        // Equality is enough, as bytes come singly and a length is known before that many have
        // arrived.
        if (length && pending_.size() == *length) {
            frames.push_back(takePending());
        } else if (!length && pending_.size() == kLongestFrame) {
            frames.push_back({takePending().bytes, false});
        }
    }
    lastByte_ = now;
    return frames;
}

std::optional<CutFrame> FrameCutter::expire(Clock::time_point now, Clock::duration gap) {
    if (pending_.empty() || now - lastByte_ < gap) {
        return std::nullopt;
    }
    // Asked before takePending empties the bytes it depends on.
    const bool awaitedMore = pendingLength().has_value();
    CutFrame frame = takePending();
    frame.complete = !awaitedMore;
    return frame;
}

std::optional<Clock::time_point> FrameCutter::deadline(Clock::duration gap) const {
    if (pending_.empty()) {
        return std::nullopt;
    }
    return lastByte_ + gap;
}

std::optional<std::size_t> FrameCutter::pendingLength() const {
    if (cutting_ == FrameCutting::BySilenceAlone) {
        return std::nullopt;
    }
    return requestLength(pending_);
}

CutFrame FrameCutter::takePending() {
    CutFrame frame{std::move(pending_), true};
    pending_.clear();
    return frame;
}

}  // namespace orvell::sim
