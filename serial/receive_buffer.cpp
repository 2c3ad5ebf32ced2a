#include "serial/receive_buffer.h"

#include "modbus/frame_test.h"

namespace orvell {

void ReceiveBuffer::appendAndTest(const std::uint8_t* bytes, std::size_t count,
                                  const FilterInputs& filter, Clock::time_point now) {
    const std::lock_guard guard(lock_);
    if (count > 0) {
        if (!replyReady_ && now - lastArrival_ > frameGap_) {
            readPos_ = writePos_;
        }
        lastArrival_ = now;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The ring holds at most 255 unread bytes. One more overwrites the
        // oldest, which is the first byte of the frame at the read position:
        // a frame judged complete is then gone, so the rest is judged afresh.
        if (unreadLocked() == data_.size() - 1) {
            ++readPos_;
            replyReady_ = false;
        }
        data_[writePos_++] = bytes[i];
    }
    // Once a frame is ready, the bytes behind it travel with it as its tail.
    if (!replyReady_) {
        testAtReadPosition(filter);
    }
}

void ReceiveBuffer::setFrameGap(Clock::duration gap) {
    const std::lock_guard guard(lock_);
    frameGap_ = gap;
}

void ReceiveBuffer::reset() {
    const std::lock_guard guard(lock_);
    readPos_ = 0;
    writePos_ = 0;
    replyReady_ = false;
}

std::optional<std::vector<std::uint8_t>> ReceiveBuffer::takeReply() {
    const std::lock_guard guard(lock_);
    if (!replyReady_) {
        return std::nullopt;
    }
    replyReady_ = false;
    std::vector<std::uint8_t> reply;
    reply.reserve(unreadLocked());
    while (readPos_ != writePos_) {
        reply.push_back(data_[readPos_++]);
    }
    return reply;
}

bool ReceiveBuffer::replyReady() const {
    const std::lock_guard guard(lock_);
    return replyReady_;
}

std::size_t ReceiveBuffer::unreadCount() const {
    const std::lock_guard guard(lock_);
    return unreadLocked();
}

std::size_t ReceiveBuffer::unreadLocked() const {
    return static_cast<std::uint8_t>(writePos_ - readPos_);
}

// Noise in front of a reply would otherwise hold every later reply back until
// the next reset: drop the bytes that cannot begin a passing frame, one at a
// time, and other instruments' frames whole, until a frame passes or the one
// at the read position is still arriving.
void ReceiveBuffer::testAtReadPosition(const FilterInputs& filter) {
    for (;;) {
        const RingView ring{data_, readPos_, unreadLocked()};
        const FrameJudgement judgement = testFrame(ring, filter);
        switch (judgement.verdict) {
            case FrameVerdict::Complete:
                replyReady_ = true;
                return;
            case FrameVerdict::NeedMore:
                return;
            case FrameVerdict::Drop:
                readPos_ = static_cast<std::uint8_t>(readPos_ + judgement.length);
                break;
        }
    }
}

}  // namespace orvell
