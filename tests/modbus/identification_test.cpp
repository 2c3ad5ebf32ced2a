// Asking a device who it is: read device identification (0x2B/0x0E) and
// report server ID (0x11), their replies taken apart and found on the line.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "modbus/device_identification.h"
#include "modbus/frame_finder.h"
#include "modbus/server_id.h"
#include "tests/modbus/case_name.h"
#include "tests/modbus/reply_bytes.h"

namespace orvell {
namespace {

using test::Bytes;
using test::caseName;
using test::concat;
using test::withCrc;

// Copies size() characters without a terminator, so a zero inside the string would be kept.
Bytes text(const std::string& s) {
    return {s.begin(), s.end()};
}

// addr 2B 0E 01, conformity 01, more follows, next object, then the objects.
Bytes identificationReply(std::uint8_t slave, std::uint8_t more, std::uint8_t next,
                          std::uint8_t count, const Bytes& objects) {
    // `count` is passed apart from `objects`, so a case can announce more objects than it carries
    // and still end in a matching CRC.
    return withCrc(concat({slave, 0x2B, 0x0E, 0x01, 0x01, more, next, count}, objects));
}

// The length field is one byte, so `value` may have at most 255 characters. object(1, "PT-300")
// gives 01 06 and then the six characters, eight bytes in all.
Bytes object(std::uint8_t id, const std::string& value) {
    return concat({id, static_cast<std::uint8_t>(value.size())}, text(value));
}

// The objects take 8 + 8 + 7 = 23 bytes. With eight header bytes in front and two CRC bytes
// behind, kWholeReply is 33 bytes long, and the cut-off cases below count from that.
const Bytes kThreeObjects =
    concat(concat(object(0, "Orvell"), object(1, "PT-300")), object(2, "V2.11"));
const Bytes kWholeReply = identificationReply(5, 0x00, 0x00, 3, kThreeObjects);

// The second argument is the object to start from and counts as 0 when left out. Report server ID
// carries no data, so its frame is just address, function and CRC.
TEST(IdentificationRequests, ByteForByte) {
    EXPECT_EQ(deviceIdentificationRequest(1), (Bytes{0x01, 0x2B, 0x0E, 0x01, 0x00, 0x70, 0x77}));
    EXPECT_EQ(deviceIdentificationRequest(5, 2), withCrc({0x05, 0x2B, 0x0E, 0x01, 0x02}));
    EXPECT_EQ(reportServerIdRequest(1), (Bytes{0x01, 0x11, 0xC0, 0x2C}));
}

struct ParseCase {
    const char* name;
    Bytes reply;
    std::optional<DeviceIdentification> expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceIdentificationIn : public testing::TestWithParam<ParseCase> {};

// The request is handed in along with the reply because the two must fit: a reply from address 6
// or with read code 04 gives nullopt here, even with a matching CRC.
TEST_P(DeviceIdentificationIn, TakesApartOnlyAWholeFittingReply) {
    EXPECT_EQ(deviceIdentificationIn(GetParam().reply, deviceIdentificationRequest(5)),
              GetParam().expected);
}

// `by` must not exceed the size: the subtraction is unsigned and would wrap to a huge length.
// Passing size() - n keeps the first n bytes.
Bytes cutShort(Bytes reply, std::size_t by) {
    reply.resize(reply.size() - by);
    return reply;
}

// Apart from HeaderCutShort, the refused replies end in a matching CRC, so their content is what
// rules them out. The objects must end exactly where the CRC begins: one 00 too many is refused,
// and so is a length of 5 with two value bytes in front of the CRC. The more-follows byte has to
// be 00 or FF. BytesAsTheyCame passes std::string an explicit length because its value begins with
// a zero byte, which would otherwise end the literal.
INSTANTIATE_TEST_SUITE_P(
    Replies, DeviceIdentificationIn,
    testing::Values(
        ParseCase{"ThreeBasicObjects", kWholeReply,
                  DeviceIdentification{1, false, 0, {{0, "Orvell"}, {1, "PT-300"}, {2, "V2.11"}}}},
        ParseCase{"MoreFollowsWithItsObjects",
                  identificationReply(5, 0xFF, 0x02, 2,
                                      concat(object(0, "A"), object(1, ""))),
                  DeviceIdentification{1, true, 2, {{0, "A"}, {1, ""}}}},
        ParseCase{"NoObjects", identificationReply(5, 0x00, 0x00, 0, {}),
                  DeviceIdentification{1, false, 0, {}}},
        ParseCase{"BytesAsTheyCame",
                  identificationReply(5, 0x00, 0x00, 1, Bytes{0x00, 0x03, 0x00, 0xFF, 0x22}),
                  DeviceIdentification{1, false, 0, {{0, std::string("\0\xFF\"", 3)}}}},
        ParseCase{"ObjectRunsIntoTheCrc",
                  identificationReply(5, 0x00, 0x00, 1, Bytes{0x00, 0x05, 'a', 'b'}),
                  std::nullopt},
        ParseCase{"ByteLeftOverBeforeTheCrc",
                  identificationReply(5, 0x00, 0x00, 1, concat(object(0, "ab"), Bytes{0x00})),
                  std::nullopt},
        ParseCase{"ObjectCountPastTheObjects", identificationReply(5, 0x00, 0x00, 4, kThreeObjects),
                  std::nullopt},
        ParseCase{"HeaderCutShort", cutShort(kWholeReply, kWholeReply.size() - 6), std::nullopt},
        ParseCase{"OtherAddress", identificationReply(6, 0x00, 0x00, 3, kThreeObjects),
                  std::nullopt},
        ParseCase{"OtherReadCode",
                  withCrc(concat({0x05, 0x2B, 0x0E, 0x04, 0x01, 0x00, 0x00, 0x03}, kThreeObjects)),
                  std::nullopt},
        ParseCase{"OtherMeiType",
                  withCrc(concat({0x05, 0x2B, 0x0D, 0x01, 0x01, 0x00, 0x00, 0x03}, kThreeObjects)),
                  std::nullopt},
        ParseCase{"MoreFollowsNeitherNoneNorAll",
                  identificationReply(5, 0x01, 0x00, 3, kThreeObjects), std::nullopt},
        ParseCase{"AnException", withCrc({0x05, 0xAB, 0x01}), std::nullopt}),
    caseName<ParseCase>);

struct LengthCase {
    const char* name;
    Bytes bytes;
    ReplyLength expected;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceIdentificationReplyLength : public testing::TestWithParam<LengthCase> {};

// Yes means that the length is known, not that all the bytes have arrived; Open means that more
// bytes are needed to tell, and No that no permitted length can result.
TEST_P(DeviceIdentificationReplyLength, AsFarAsTheBytesAtHandTell) {
    EXPECT_EQ(deviceIdentificationReplyLength(GetParam().bytes), GetParam().expected);
}

// Two objects of `length` bytes each, the second's value not yet arrived.
Bytes twoLongObjects(std::uint8_t length) {
    // For 127 the bytes at hand number only 10 + 127 + 2 = 139, but the frame they announce would
    // take 8 + 2 * (2 + 127) + 2 = 268, past the limit of 256. The second length byte is enough to
    // rule it out.
    Bytes bytes{0x05, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, length};
    bytes.resize(bytes.size() + length, 'x');
    bytes.push_back(0x01);
    bytes.push_back(length);
    return bytes;
}

// One object that fills the longest RTU frame, 256 bytes, to its last byte.
Bytes longestFrame() {
    // Eight header bytes, id and length, then 244 value bytes make 254; the CRC brings the frame
    // to 256. One more value byte would be too many.
    Bytes bytes{0x05, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 244};
    bytes.resize(254, 'x');
    return withCrc(bytes);
}

// The last object's length byte is the turning point. Cutting 2 + 5 bytes takes the CRC and the
// value "V2.11" but leaves that byte, so the length 33 is already known; cutting 2 + 6 takes it as
// well and the answer is Open. A count of 0xFF with a single empty object at hand is Open too: the
// verdict follows from the objects read so far, not from the count alone.
INSTANTIATE_TEST_SUITE_P(
    Lengths, DeviceIdentificationReplyLength,
    testing::Values(
        LengthCase{"Whole", kWholeReply, {Match::Yes, kWholeReply.size()}},
        LengthCase{"OneByteOfTheHeaderMissing", cutShort(kWholeReply, kWholeReply.size() - 7),
                   {Match::Open}},
        LengthCase{"HeaderAlone", cutShort(kWholeReply, kWholeReply.size() - 8), {Match::Open}},
        LengthCase{"LastLengthByteMissing", cutShort(kWholeReply, 2 + 6),
                   {Match::Open}},
        LengthCase{"LastLengthByteInValueMissing", cutShort(kWholeReply, 2 + 5),
                   {Match::Yes, kWholeReply.size()}},
        LengthCase{"ObjectsPastTheLongestFrame", twoLongObjects(127), {Match::No}},
        LengthCase{"ObjectsToTheLongestFrame", longestFrame(), {Match::Yes, 256}},
        LengthCase{"ManyObjectsNotYetArrived",
                   Bytes{0x05, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0xFF, 0x00, 0x00},
                   {Match::Open}},
        LengthCase{"MoreObjectsThanTheLongestFrameHolds",
                   [] {
                       // 255 empty objects of two bytes each. With header and CRC, 123 of them
                       // make 8 + 246 + 2 = 256 and still fit, so the 124th goes past the limit.
                       Bytes bytes{0x05, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0xFF};
                       bytes.resize(bytes.size() + 2 * 0xFF, 0x00);
                       return bytes;
                   }(),
                   {Match::No}}),
    caseName<LengthCase>);

struct NextCase {
    const char* name;
    bool moreFollows;
    std::uint8_t nextObject;
    std::uint8_t askedFrom;
    std::optional<std::uint8_t> expected;
};

void PrintTo(const NextCase& c, std::ostream* os) {
    *os << c.name;
}

class NextIdentificationObject : public testing::TestWithParam<NextCase> {};

// The next object must lie beyond the one asked from. That keeps a device which repeats itself or
// steps back from being asked forever: starting at 0, at most objects 1 and 2 can follow.
TEST_P(NextIdentificationObject, OnlyForwardAndWithinTheBasicObjects) {
    const NextCase& c = GetParam();
    // The object list stays empty because the cases vary just the more-follows flag and the next
    // object; the result does not depend on objects received.
    const DeviceIdentification reply{1, c.moreFollows, c.nextObject, {}};
    EXPECT_EQ(nextIdentificationObject(reply, c.askedFrom), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    MoreFollows, NextIdentificationObject,
    testing::Values(NextCase{"NothingMore", false, 2, 0, std::nullopt},
                    NextCase{"TheRest", true, 1, 0, 1}, NextCase{"TheLast", true, 2, 1, 2},
                    NextCase{"SameAgain", true, 1, 1, std::nullopt},
                    NextCase{"Backwards", true, 0, 2, std::nullopt},
                    NextCase{"PastTheBasicObjects", true, 0x80, 0, std::nullopt}),
    caseName<NextCase>);

TEST(IdentificationObject, ByItsId) {
    const auto identification = deviceIdentificationIn(kWholeReply, deviceIdentificationRequest(5));
    // Stops the test here on a failed parse, since the next line dereferences the optional.
    ASSERT_TRUE(identification);
    EXPECT_EQ(identificationObject(*identification, kProductCodeObject), "PT-300");
    // An object that was not sent is nullopt, which keeps it apart from one sent with an empty
    // value.
    EXPECT_EQ(identificationObject(DeviceIdentification{}, kVendorNameObject), std::nullopt);
}

struct ServerIdCase {
    const char* name;
    Bytes reply;
    std::optional<Bytes> expected;
};

void PrintTo(const ServerIdCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerIdIn : public testing::TestWithParam<ServerIdCase> {};

// The byte count must agree with the frame size, which is 3 + count + 2. Three bytes of data make
// a frame of 8, so a count of 4 or 2 in such a frame gives nullopt instead of a shortened or
// overlong result.
TEST_P(ServerIdIn, TheBytesItsByteCountSays) {
    EXPECT_EQ(serverIdIn(GetParam().reply, 5), GetParam().expected);
}

// A count of zero is refused even though the frame is consistent, so a result holds at least one
// byte. The run indicator is not split off: FF stays the last byte of the expected data.
INSTANTIATE_TEST_SUITE_P(
    Replies, ServerIdIn,
    testing::Values(
        ServerIdCase{"IdAndRunIndicator", withCrc({0x05, 0x11, 0x03, 0x4F, 0x52, 0xFF}),
                     Bytes{0x4F, 0x52, 0xFF}},
        ServerIdCase{"OneByte", withCrc({0x05, 0x11, 0x01, 0x00}), Bytes{0x00}},
        ServerIdCase{"NoBytes", withCrc({0x05, 0x11, 0x00}), std::nullopt},
        ServerIdCase{"CountPastTheFrame", withCrc({0x05, 0x11, 0x04, 0x4F, 0x52, 0xFF}),
                     std::nullopt},
        ServerIdCase{"CountShortOfTheFrame", withCrc({0x05, 0x11, 0x02, 0x4F, 0x52, 0xFF}),
                     std::nullopt},
        ServerIdCase{"OtherAddress", withCrc({0x06, 0x11, 0x01, 0x00}), std::nullopt},
        ServerIdCase{"AnException", withCrc({0x05, 0x91, 0x01}), std::nullopt},
        ServerIdCase{"TooShortForAHeader", Bytes{0x05, 0x11}, std::nullopt}),
    caseName<ServerIdCase>);

// Found on the line while the request waits for its reply.
struct FindCase {
    const char* name;
    Bytes bytes;
    Bytes awaited;
    // True when no more bytes are to come. The same cut-off reply is NeedMore while this is false
    // and NoFrame once it is true.
    bool final;
    FoundFrame expected;
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class FindIdentityReply : public testing::TestWithParam<FindCase> {};

TEST_P(FindIdentityReply, AtTheFirstByte) {
    const FindCase& c = GetParam();
    EXPECT_EQ(findFrame(c.bytes, c.awaited, c.final), c.expected);
}

// Both requests go to address 5, the address kWholeReply and kServerId answer from.
const Bytes kAskWho = deviceIdentificationRequest(5);
const Bytes kAskId = reportServerIdRequest(5);
const Bytes kServerId = withCrc({0x05, 0x11, 0x03, 0x4F, 0x52, 0xFF});
constexpr FoundFrame kNeedMore{FoundFrame::Verdict::NeedMore};
constexpr FoundFrame kNoFrame{FoundFrame::Verdict::NoFrame};
FoundFrame reply(std::size_t length) {
    return {FoundFrame::Verdict::Whole, FrameKind::Reply, length};
}
// Flips one bit of the last CRC byte, so the length and content stay right and the CRC alone is
// wrong. `frame` must not be empty.
Bytes withBadCrc(Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
}

// Bytes behind a whole reply do not count towards its length, even when they form another frame. A
// reply with a bad CRC is no frame, but its size is still reported in the last field; the other
// NoFrame cases leave that field empty. twoLongObjects(127) is given up although more bytes may
// come, because no wait could make it fit. A refusal is the function with its top bit set, 2B as
// AB and 11 as 91, and is a whole reply of five bytes.
INSTANTIATE_TEST_SUITE_P(
    Frames, FindIdentityReply,
    testing::Values(
        FindCase{"Identification", kWholeReply, kAskWho, false, reply(kWholeReply.size())},
        FindCase{"IdentificationAndMore", concat(kWholeReply, kServerId), kAskWho, false,
                 reply(kWholeReply.size())},
        FindCase{"IdentificationArriving", cutShort(kWholeReply, 3), kAskWho, false, kNeedMore},
        FindCase{"IdentificationCutOff", cutShort(kWholeReply, 3), kAskWho, true, kNoFrame},
        FindCase{"IdentificationBadCrc", withBadCrc(kWholeReply), kAskWho, true,
                 {FoundFrame::Verdict::NoFrame, FrameKind::Request, 0, {kWholeReply.size()}}},
        FindCase{"IdentificationRefused", withCrc({0x05, 0xAB, 0x01}), kAskWho, false, reply(5)},
        FindCase{"IdentificationOfAnother", identificationReply(6, 0, 0, 3, kThreeObjects),
                 kAskWho, true, kNoFrame},
        FindCase{"ObjectsPastTheLongestFrame", twoLongObjects(127), kAskWho, false, kNoFrame},
        FindCase{"ServerId", concat(kServerId, kWholeReply), kAskId, false, reply(kServerId.size())},
        FindCase{"ServerIdArriving", cutShort(kServerId, 1), kAskId, false, kNeedMore},
        FindCase{"ServerIdRefused", withCrc({0x05, 0x91, 0x01}), kAskId, false, reply(5)},
        FindCase{"ServerIdRefusedByAGateway", withCrc({0x05, 0x91, 0x0B}), kAskId, false,
                 reply(5)},
        FindCase{"ServerIdOfNoBytes", withCrc({0x05, 0x11, 0x00}), kAskId, true, kNoFrame}),
    caseName<FindCase>);

}  // namespace
}  // namespace orvell
