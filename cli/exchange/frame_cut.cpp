#include "cli/exchange/frame_cut.h"

#include <algorithm>
#include <array>

#include "modbus/frame_finder.h"
#include "modbus/frame_test.h"
#include "modbus/frames.h"

namespace orvell::cli {

namespace {

constexpr std::size_t kRingSize = 256;

// The length of a Modbus frame that passed the frame test, by its function.
std::size_t modbusLength(std::span<const std::uint8_t> frame) {
    switch (frame[1]) {
        case kReadHoldingRegisters:
            return std::size_t{frame[2]} + 5;
        case kWriteMultipleRegisters:
            return 8;
        default:
            return 5;  // an exception reply
    }
}

// AA L ... AA, as the AA rule passes it.
bool closesAaFrame(std::span<const std::uint8_t> held) {
    return held.size() >= 2 && held[0] == kAaMark && held[1] >= 4 && held.size() >= held[1] &&
           held[held[1] - 1U] == kAaMark;
}

bool isAaQuery(std::span<const std::uint8_t> request) {
    const Frame query = compensationTemperatureQuery();
    return std::equal(request.begin(), request.end(), query.begin(), query.end());
}

// Whether the frame test knows the reply to `awaited`: nothing awaited, or a
// request the window sends.
bool frameTestKnowsReply(std::span<const std::uint8_t> awaited) {
    return awaited.size() < 2 || isAaQuery(awaited) || awaited[1] == kReadHoldingRegisters ||
           awaited[1] == kWriteMultipleRegisters;
}

// No instrument answers from address 0, the broadcast address: with it as the
// target, every frame but one the search or a pending poll takes as Modbus is
// judged by the AA rule.
FilterInputs filterFor(bool aaReplyDue) {
    if (aaReplyDue) {
        return {.targetAddress = 0,
                .searchState = 0,
                .pending = RequestCode::PollCompensationTemperature,
                .monitoredAddress = 0};
    }
    return {.targetAddress = 0,
            .searchState = 1,
            .pending = RequestCode::PollPrimaryValue,
            .monitoredAddress = 0};
}

FrontCut cutByFrameTest(std::span<const std::uint8_t> held, bool aaReplyDue) {
    std::array<std::uint8_t, kRingSize> ring{};
    const std::size_t count = std::min(held.size(), kLongestHeld);
    std::copy_n(held.begin(), count, ring.begin());
    const FrameJudgement judgement = testFrame(RingView{ring, 0, count}, filterFor(aaReplyDue));
    switch (judgement.verdict) {
        case FrameVerdict::Complete:
            return {FrontCut::Kind::Frame, aaReplyDue && closesAaFrame(held.first(count))
                                               ? std::size_t{held[1]}
                                               : modbusLength(held)};
        case FrameVerdict::NeedMore:
            return {FrontCut::Kind::Unfinished, 0};
        case FrameVerdict::Drop:
            break;
    }
    // A whole Modbus frame with a right CRC that the rule in force does not take.
    if (judgement.length > 1) {
        return {FrontCut::Kind::Frame, judgement.length};
    }
    return {FrontCut::Kind::Noise, 1};
}

FrontCut cutByFrameFinder(std::span<const std::uint8_t> held, std::span<const std::uint8_t> awaited,
                          bool final) {
    const FoundFrame found = findFrame(held, awaited, final);
    switch (found.verdict) {
        case FoundFrame::Verdict::Whole:
            return {FrontCut::Kind::Frame, found.length};
        case FoundFrame::Verdict::NeedMore:
            return {FrontCut::Kind::Unfinished, 0};
        case FoundFrame::Verdict::NoFrame:
            break;
    }
    return {FrontCut::Kind::Noise, 1};
}

}  // namespace

FrontCut cutFront(std::span<const std::uint8_t> held, std::span<const std::uint8_t> awaited,
                  bool final) {
    if (frameTestKnowsReply(awaited)) {
        return cutByFrameTest(held, isAaQuery(awaited));
    }
    return cutByFrameFinder(held, awaited, final);
}

}  // namespace orvell::cli
