#include "modbus/frame_finder.h"

#include <gtest/gtest.h>

#include <ostream>

#include "modbus/frames.h"
#include "tests/modbus/case_name.h"
#include "tests/modbus/reply_bytes.h"

namespace orvell {
namespace {

using test::Bytes;
using test::concat;
using test::withCrc;
using Verdict = FoundFrame::Verdict;

const Bytes kReadOf5 = readRequest(5, 0x0000, 2);
const Bytes kValueFrom5 = withCrc({0x05, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00});
// One register read: seven bytes, one fewer than a read request.
const Bytes kOneRegisterFrom5 = withCrc({0x05, 0x03, 0x02, 0x00, 0x07});
const Bytes kTemperatureQuery{0xAA, 0x04, 0x0B, 0xAA};
const Bytes kTemperatureReply{0xAA, 0x08, 0x0B, 0x00, 0x00, 0xAC, 0x41, 0xAA};

// A read reply of 252 data bytes, CRC right: 257 bytes, one more than any RTU
// frame.
Bytes longerThanAnyFrame() {
    Bytes bytes{0x05, 0x03, 0xFC};
    bytes.resize(255, 0x00);
    return withCrc(bytes);
}
const Bytes kLongerThanAnyFrame = longerThanAnyFrame();

Bytes first(const Bytes& bytes, std::size_t count) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}

Bytes withBadCrc(Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
}

struct Case {
    const char* name;
    Bytes bytes;
    Bytes awaited;
    bool final;
    FoundFrame expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class FindFrame : public testing::TestWithParam<Case> {};

TEST_P(FindFrame, AtTheFirstByte) {
    const Case& c = GetParam();
    const FoundFrame found = findFrame(c.bytes, c.awaited, c.final);
    EXPECT_EQ(found.verdict, c.expected.verdict);
    EXPECT_EQ(found.kind, c.expected.kind);
    EXPECT_EQ(found.length, c.expected.length);
    EXPECT_EQ(found.damaged, c.expected.damaged);
}

constexpr FoundFrame frame(FrameKind kind, std::size_t length) {
    return {Verdict::Whole, kind, length};
}
constexpr FoundFrame kNeedMore{Verdict::NeedMore};
constexpr FoundFrame kNoFrame{Verdict::NoFrame};
FoundFrame damaged(std::size_t a, std::size_t b = 0, std::size_t c = 0) {
    return {Verdict::NoFrame, FrameKind::Request, 0, {a, b, c}};
}

using enum FrameKind;

INSTANTIATE_TEST_SUITE_P(
    Frames, FindFrame,
    testing::Values(
        Case{"Nothing", {}, {}, false, kNeedMore},
        Case{"ReadRequest", kReadOf5, {}, false, frame(Request, 8)},
        Case{"ReadRequestFollowedByMore",
             concat(kReadOf5, kValueFrom5),
             {},
             false,
             frame(Request, 8)},
        Case{"ReplyNobodyAwaits", kValueFrom5, {}, false, frame(Reply, 9)},
        Case{"AwaitedReply", kValueFrom5, kReadOf5, false, frame(Reply, 9)},
        Case{"AwaitedReplyArriving", first(kValueFrom5, 8), kReadOf5, false, kNeedMore},
        // Seven bytes: a whole reply, or most of a request. The request is
        // likelier unless its reply is awaited, so the eighth byte decides.
        Case{"ShortReplyAwaited", kOneRegisterFrom5, readRequest(5, 0, 1), false, frame(Reply, 7)},
        Case{"ShortReplyNobodyAwaits", kOneRegisterFrom5, {}, false, kNeedMore},
        Case{"ShortReplyThenNextFrame",
             concat(kOneRegisterFrom5, kReadOf5),
             {},
             false,
             frame(Reply, 7)},
        Case{"ShortReplyFinal", kOneRegisterFrom5, {}, true, frame(Reply, 7)},
        // The awaited read asked for two registers: a reply of one is not its
        // own, and a repeat of the request is a request.
        Case{"RequestRepeatedWhileAwaited", kReadOf5, kReadOf5, false, frame(Request, 8)},
        Case{"ExceptionToAnyFunction", withCrc({0x05, 0xAB, 0x01}), {}, false, frame(Reply, 5)},
        Case{"TemperatureQuery", kTemperatureQuery, {}, false, frame(TemperatureQuery, 4)},
        Case{"TemperatureReply", kTemperatureReply, kTemperatureQuery, false,
             frame(TemperatureReply, 8)},
        Case{"TemperatureReplyNobodyAwaits",
             kTemperatureReply,
             {},
             false,
             frame(TemperatureReply, 8)},
        Case{"BroadcastWrite", writeSingleRequest(0, 2, 1), {}, false, frame(Request, 8)}),
    test::caseName<Case>);

INSTANTIATE_TEST_SUITE_P(
    NoFrames, FindFrame,
    testing::Values(
        Case{"Noise", {0xFF, 0x03}, {}, false, kNoFrame},
        Case{"BroadcastRead", withCrc({0x00, 0x03, 0x00, 0x00, 0x00, 0x01}), {}, false, kNoFrame},
        Case{"UnknownFunction", withCrc({0x05, 0x2B, 0x0E, 0x01, 0x00}), {}, false, kNoFrame},
        Case{"WriteWithWrongByteCount",
             withCrc({0x05, 0x10, 0x00, 0x02, 0x00, 0x02, 0x02, 0x00, 0x01}),
             {},
             false,
             damaged(8)},
        Case{"ReplyLongerThanAnyFrame", kLongerThanAnyFrame, {}, false, damaged(8)},
        // Damaged: whole, of the right shape, CRC wrong; the awaited reply first,
        // then the request the same bytes could be, then a reply to anyone. The
        // write with a byte count that does not fit its count is no request, but
        // could be a damaged echo.
        Case{"AwaitedReplyBadCrc", withBadCrc(kValueFrom5), kReadOf5, false, damaged(9, 8, 9)},
        Case{"RequestBadCrc", withBadCrc(kReadOf5), {}, false, damaged(8)},
        // Five bytes of a read request: a read reply of no data bytes is none.
        Case{"HalfAFrameFinal", first(kReadOf5, 5), {}, true, kNoFrame},
        Case{"ReadReplyWithoutDataFinal", withCrc({0x05, 0x03, 0x00}), {}, true, kNoFrame}),
    test::caseName<Case>);

}  // namespace
}  // namespace orvell
