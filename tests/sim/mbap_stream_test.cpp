/*
 * Checks how MbapCutter turns a Modbus TCP byte stream into requests, and how mbapReply wraps a
 * reply for the way back. Each request comes out as its transaction id and an RTU frame, so the
 * expected values are built with withCrc. The tests vary where the stream is split, then feed
 * headers that must end it, and last the limits on length.
 */
#include "sim/mbap_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/sim/frames.h"

namespace orvell::sim {

// Has to be in the namespace of MbapRequest and outside the unnamed one, or gtest would not find
// it by argument-dependent lookup.
void PrintTo(const MbapRequest& request, std::ostream* os) {
    *os << "transaction " << request.transaction << ", " << testing::PrintToString(request.rtu);
}

namespace {

using test::withCrc;

// Transaction 0x1234 to unit 5: read two registers from 0.
const Bytes kRead = {0x12, 0x34, 0, 0, 0, 6, 5, 0x03, 0, 0, 0, 2};
// The 6 bytes of header before the unit are gone and a CRC is added; the rest is carried over
// unchanged.
const MbapRequest kReadRequest{0x1234, withCrc({5, 0x03, 0, 0, 0, 2})};

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(MbapStream, AFrameCutAnywhereIsTakenWholeOnceItsLastByteIsIn) {
    // Both ends are included, so one of the two feeds gets an empty span at split 0 and at split
    // 12.
    for (std::size_t split = 0; split <= kRead.size(); ++split) {
        MbapCutter cutter;
        const auto first = cutter.feed(std::span(kRead).first(split));
        const auto second = cutter.feed(std::span(kRead).subspan(split));
        EXPECT_EQ(first.requests.size() + second.requests.size(), 1U) << "split at " << split;
        // Only when the first part is the whole frame can the first feed finish it.
        const auto& requests = split == kRead.size() ? first.requests : second.requests;
        ASSERT_EQ(requests.size(), 1U) << "split at " << split;
        EXPECT_EQ(requests.front(), kReadRequest);
        EXPECT_FALSE(first.lost || second.lost);
    }
}

TEST(MbapStream, ByteByByteAndSeveralAtOnce) {
    const Bytes second = {0, 7, 0, 0, 0, 2, 9, 0x11};
    MbapCutter cutter;
    std::vector<MbapRequest> requests;
    for (const std::uint8_t byte : joined({kRead, second})) {
        for (MbapRequest& request : cutter.feed(std::span(&byte, 1)).requests) {
            requests.push_back(std::move(request));
        }
    }
    const std::vector<MbapRequest> expected{kReadRequest, {7, withCrc({9, 0x11})}};
    EXPECT_EQ(requests, expected);
    // A fresh cutter fed everything at once must give the same requests as the one fed byte by
    // byte.
    EXPECT_EQ(MbapCutter{}.feed(joined({kRead, second})).requests, expected);
}

struct BadHeader {
    const char* name;
    Bytes header;
    // Tells a wrong protocol id from a bad length; both lose the stream.
    bool wrongProtocol;
};

class MbapHeaders : public testing::TestWithParam<BadHeader> {};

// A header no Modbus frame has: the requests before it are kept, nothing after it is taken,
// and nothing is read past the bytes that came.
TEST_P(MbapHeaders, LoseTheStream) {
    MbapCutter cutter;
    const auto cut = cutter.feed(joined({kRead, GetParam().header}));
    EXPECT_EQ(cut.requests, std::vector<MbapRequest>{kReadRequest});
    EXPECT_TRUE(cut.lost);
    EXPECT_EQ(cut.wrongProtocol, GetParam().wrongProtocol);
    // Losing the stream is final: even a good frame does not bring the cutter back.
    EXPECT_TRUE(cutter.feed(kRead).lost);
}

// The length counts the unit and what follows, and 2 to 254 is allowed, so 0, 1, 255 and 65535 all
// fail. LengthZero shows that the header is judged before any unit byte comes, and Huge that the
// cutter does not wait for 65535 bytes. AnotherProtocol has a fitting length of 6 and fails by its
// protocol id 1 alone.
INSTANTIATE_TEST_SUITE_P(
    Table, MbapHeaders,
    testing::Values(BadHeader{"LengthZero", {0, 1, 0, 0, 0, 0}, false},
                    BadHeader{"UnitAlone", {0, 1, 0, 0, 0, 1, 5}, false},
                    BadHeader{"OneTooLong", {0, 1, 0, 0, 0, 255, 5}, false},
                    BadHeader{"Huge", {0, 1, 0, 0, 0xFF, 0xFF, 5, 3}, false},
                    BadHeader{"AnotherProtocol", {0, 1, 0, 1, 0, 6, 5, 3, 0, 0, 0, 2}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MbapStream, TheLongestAndShortestFramesPass) {
    Bytes longest = {0, 1, 0, 0, 0, 254, 5, 0x10};
    // 6 bytes of header and the 254 that the length counts make 260; as RTU the 254 gain a 2-byte
    // CRC, which gives 256.
    longest.resize(6 + 254, 0xAB);
    const Bytes shortest = {0, 2, 0, 0, 0, 2, 5, 0x11};
    const auto cut = MbapCutter{}.feed(joined({longest, shortest}));
    ASSERT_EQ(cut.requests.size(), 2U);
    EXPECT_EQ(cut.requests[0].rtu.size(), 256U) << "the longest RTU frame";
    EXPECT_EQ(cut.requests[1].rtu, withCrc({5, 0x11}));
}

TEST(MbapStream, AReplyCarriesItsTransactionId) {
    // The CRC is left out and not counted: the length 3 covers 7, 0x83 and 0x0B.
    EXPECT_EQ(mbapReply(0xBEEF, withCrc({7, 0x83, 0x0B})),
              (Bytes{0xBE, 0xEF, 0, 0, 0, 3, 7, 0x83, 0x0B}));
}

}  // namespace
}  // namespace orvell::sim
