#include "modbus/bus_decoder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sstream>
#include <string>
#include <vector>

#include "modbus/exception_name.h"
#include "modbus/frames.h"
#include "tests/modbus/case_name.h"
#include "tests/modbus/reply_bytes.h"

namespace orvell {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::concat;
using test::withCrc;

constexpr BusWaits kWaits{.replyLimit = 500ms, .quiet = 50ms};
const BusClock::time_point kStart{1h};

// An event in one line, with what a listener shows of it, for readable cases.
std::string line(const BusEvent& e) {
    static constexpr const char* kNames[] = {
        "request", "reply",         "exception",         "crc-failure",       "garbled",
        "timeout", "garbled-reply", "temperature-query", "temperature-reply", "other-function",
    };
    std::ostringstream out;
    out << kNames[static_cast<int>(e.kind)];
    if (e.address) {
        out << " @" << int{*e.address} << " f" << int{e.function};
    }
    if (e.registers) {
        out << " " << e.registers->first << "+" << e.registers->count;
    }
    if (!e.values.empty()) {
        out << " [";
        for (std::size_t k = 0; k < e.values.size(); ++k) {
            out << (k > 0 ? " " : "") << e.values[k];
        }
        out << "]";
    }
    if (e.kind == BusEventKind::Exception) {
        out << " " << exceptionName(e.exceptionCode);
    }
    if (e.kind == BusEventKind::TemperatureReply) {
        out << " " << e.temperature;
    }
    if (e.replyTime) {
        out << " paired";
    }
    if (!e.bytes.empty()) {
        out << " (" << e.bytes.size() << " bytes)";
    }
    return out.str();
}

std::vector<std::string> lines(const std::vector<BusEvent>& events) {
    std::vector<std::string> out;
    for (const BusEvent& e : events) {
        out.push_back(line(e));
    }
    return out;
}

void append(std::vector<BusEvent>& to, std::vector<BusEvent> more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The bytes in `chunks` pieces, all at one moment, then the quiet silence
// that settles whatever is left.
std::vector<BusEvent> decodeChunks(const std::vector<Bytes>& chunks) {
    BusDecoder decoder(kWaits);
    std::vector<BusEvent> events;
    for (const Bytes& chunk : chunks) {
        append(events, decoder.feed(chunk, kStart));
    }
    append(events, decoder.expire(kStart + kWaits.quiet));
    return events;
}

std::vector<BusEvent> decodeWhole(const Bytes& bytes) {
    return decodeChunks({bytes});
}

// Frames of a session: a PLC reads, writes and polls transmitters 3 and 17.
const Bytes kRead3 = readRequest(3, 0x0000, 2);
const Bytes kValue3 = withCrc({0x03, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00});
const Bytes kReadInput17 = readRequest(17, 0x0010, 1, RegisterTable::Input);
const Bytes kInput17 = withCrc({0x11, 0x04, 0x02, 0x01, 0x2C});
const Bytes kWriteSingle3 = writeSingleRequest(3, 0x0003, 5);  // echoed whole
const std::vector<std::uint16_t> kLine{2, 17, 6};
const Bytes kWriteLine17 = writeRequest(17, 0x0002, kLine);
const Bytes kLineEcho17 = withCrc({0x11, 0x10, 0x00, 0x02, 0x00, 0x03});
const Bytes kIllegalAddress3 = withCrc({0x03, 0x83, 0x02});
const Bytes kReadCoils9 = withCrc({0x09, 0x01, 0x00, 0x13, 0x00, 0x0A});
const Bytes kCoils9 = withCrc({0x09, 0x01, 0x02, 0xCD, 0x01});
const Bytes kWriteAll = writeSingleRequest(0, 0x0003, 1);
const Bytes kTemperatureQuery{0xAA, 0x04, 0x0B, 0xAA};
const Bytes kTemperature{0xAA, 0x08, 0x0B, 0x00, 0x00, 0xAC, 0x41, 0xAA};  // 21.5
// AA 04 0B AA inside the registers a device reads.
const Bytes kAaInside3 = withCrc({0x03, 0x03, 0x04, 0xAA, 0x04, 0x0B, 0xAA});

// Functions of other makers' devices that the decoder does not take apart: diagnostics
// (0x08) to 9 and its echo; a read and write at once (0x17) of a word with its top bit set,
// which holds "02 FF 9C" and its CRC: the shape of an exception reply from address 2; a
// device identification (0x2B) and its reply.
const Bytes kDiagnostics9 = withCrc({0x09, 0x08, 0x00, 0x00, 0xA5, 0x37});
const Bytes kReadWrite9 = withCrc(
    {0x09, 0x17, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x02, 0xFF, 0x9C});
const Bytes kRefused9 = withCrc({0x09, 0x97, 0x01});
const Bytes kIdentify9 = withCrc({0x09, 0x2B, 0x0E, 0x01, 0x00});
const Bytes kIdentity9 = withCrc({0x09, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x03,
                                  'O',  'r',  'v',  0x01, 0x04, 'P',  'T',  0x83, 0x11});

Bytes withBadCrc(Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all = concat(all, part);
    }
    return all;
}

struct Case {
    const char* name;
    Bytes stream;
    std::vector<std::string> expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class DecodeStream : public testing::TestWithParam<Case> {};

TEST_P(DecodeStream, EventsInTheOrderOfTheLine) {
    EXPECT_EQ(lines(decodeWhole(GetParam().stream)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, DecodeStream,
    testing::Values(
        Case{"ReadHolding",
             concat(kRead3, kValue3),
             {"request @3 f3 0+2 (8 bytes)", "reply @3 f3 0+2 [17096 0] paired (9 bytes)"}},
        Case{"ReadInput",
             concat(kReadInput17, kInput17),
             {"request @17 f4 16+1 (8 bytes)", "reply @17 f4 16+1 [300] paired (7 bytes)"}},
        // The echo of a single write is the request again, byte for byte.
        Case{"WriteSingle",
             concat(kWriteSingle3, kWriteSingle3),
             {"request @3 f6 3+1 [5] (8 bytes)", "reply @3 f6 3+1 [5] paired (8 bytes)"}},
        Case{"WriteMultiple",
             concat(kWriteLine17, kLineEcho17),
             {"request @17 f16 2+3 [2 17 6] (15 bytes)", "reply @17 f16 2+3 paired (8 bytes)"}},
        Case{"Exception",
             concat(kRead3, kIllegalAddress3),
             {"request @3 f3 0+2 (8 bytes)",
              "exception @3 f3 0+2 illegal data address paired (5 bytes)"}},
        Case{"Coils",
             concat(kReadCoils9, kCoils9),
             {"request @9 f1 19+10 (8 bytes)", "reply @9 f1 19+10 paired (7 bytes)"}},
        Case{"Temperature",
             concat(kTemperatureQuery, kTemperature),
             {"temperature-query (4 bytes)", "temperature-reply 21.5 paired (8 bytes)"}},
        Case{"AaLookAlikeInsideAReply",
             concat(kRead3, kAaInside3),
             {"request @3 f3 0+2 (8 bytes)", "reply @3 f3 0+2 [43524 2986] paired (9 bytes)"}},
        // A write to every device is answered by none: no wait, no time-out.
        Case{"Broadcast",
             joined({kWriteAll, kRead3, kValue3}),
             {"request @0 f6 3+1 [1] (8 bytes)", "request @3 f3 0+2 (8 bytes)",
              "reply @3 f3 0+2 [17096 0] paired (9 bytes)"}}),
    test::caseName<Case>);

// Frames of other functions, closed by their CRCs between frame boundaries, are told as such
// and pair with nothing: no device, function or time-out is made of their bytes.
INSTANTIATE_TEST_SUITE_P(
    OtherFunctions, DecodeStream,
    testing::Values(
        Case{"DiagnosticsEchoed",
             joined({kRead3, kValue3, kDiagnostics9, kDiagnostics9, kRead3}),
             {"request @3 f3 0+2 (8 bytes)", "reply @3 f3 0+2 [17096 0] paired (9 bytes)",
              "other-function @9 f8 (8 bytes)", "other-function @9 f8 (8 bytes)",
              "request @3 f3 0+2 (8 bytes)"}},
        Case{"ReadWriteRefused",
             joined({kReadWrite9, kRefused9, kRead3, kValue3}),
             {"other-function @9 f23 (15 bytes)", "exception @9 f23 illegal function (5 bytes)",
              "request @3 f3 0+2 (8 bytes)", "reply @3 f3 0+2 [17096 0] paired (9 bytes)"}},
        Case{"IdentificationThenSilence",
             joined({kIdentify9, kIdentity9}),
             {"other-function @9 f43 (7 bytes)", "other-function @9 f43 (21 bytes)"}},
        // Between a read and its time-out: the read still times out, at the next read.
        Case{"WhileAReadWaits",
             joined({kRead3, kDiagnostics9, kDiagnostics9, kRead3}),
             {"request @3 f3 0+2 (8 bytes)", "other-function @9 f8 (8 bytes)",
              "other-function @9 f8 (8 bytes)", "timeout @3 f3 0+2",
              "request @3 f3 0+2 (8 bytes)"}},
        // Its last bytes and the refusal's first have the shape of a write to every device.
        Case{"DiagnosticsRefused",
             joined({withCrc({0x09, 0x08, 0x00, 0x00, 0x05, 0x83}), withCrc({0x09, 0x88, 0x01})}),
             {"other-function @9 f8 (8 bytes)", "exception @9 f8 illegal function (5 bytes)"}},
        Case{"DiagnosticsRefusedWithABadCrc",
             joined({withCrc({0x09, 0x08, 0x00, 0x00, 0x05, 0x83}),
                     withBadCrc(withCrc({0x09, 0x88, 0x01})), kRead3}),
             {"other-function @9 f8 (8 bytes)", "crc-failure @9 f8 (5 bytes)",
              "request @3 f3 0+2 (8 bytes)"}},
        // A byte more than the frames before the next frame: no cut into frames covers them.
        Case{"NotClosedAtABoundary",
             joined({kDiagnostics9, Bytes{0x00}, kRead3}),
             {"garbled (9 bytes)", "request @3 f3 0+2 (8 bytes)"}}),
    test::caseName<Case>);

INSTANTIATE_TEST_SUITE_P(
    Failures, DecodeStream,
    testing::Values(
        Case{"NoReplyBeforeTheNextRequest",
             joined({kRead3, kReadInput17, kInput17}),
             {"request @3 f3 0+2 (8 bytes)", "timeout @3 f3 0+2", "request @17 f4 16+1 (8 bytes)",
              "reply @17 f4 16+1 [300] paired (7 bytes)"}},
        Case{"NoTemperatureReply",
             concat(kTemperatureQuery, kRead3),
             {"temperature-query (4 bytes)", "timeout", "request @3 f3 0+2 (8 bytes)"}},
        // The master tries again: the repeat is a request, not the reply.
        Case{"RequestRepeated",
             joined({kRead3, kRead3, kValue3}),
             {"request @3 f3 0+2 (8 bytes)", "timeout @3 f3 0+2", "request @3 f3 0+2 (8 bytes)",
              "reply @3 f3 0+2 [17096 0] paired (9 bytes)"}},
        Case{"ReplyCrcFails",
             joined({kRead3, withBadCrc(kValue3), kRead3}),
             {"request @3 f3 0+2 (8 bytes)", "crc-failure @3 f3 0+2 paired (9 bytes)",
              "request @3 f3 0+2 (8 bytes)"}},
        Case{"RequestCrcFails",
             joined({withBadCrc(kRead3), kRead3, kValue3}),
             {"crc-failure @3 f3 (8 bytes)", "request @3 f3 0+2 (8 bytes)",
              "reply @3 f3 0+2 [17096 0] paired (9 bytes)"}},
        // A damaged reply nobody waits for: the bytes up to the next frame are
        // a read reply of nine bytes, not a request of eight and one more.
        Case{"UnawaitedReplyCrcFails",
             concat(withBadCrc(kValue3), kRead3),
             {"crc-failure @3 f3 (9 bytes)", "request @3 f3 0+2 (8 bytes)"}},
        Case{"GarbageInPlaceOfTheReply",
             joined({kRead3, Bytes{0xFF, 0xFE, 0xFD}, kRead3}),
             {"request @3 f3 0+2 (8 bytes)", "garbled (3 bytes)", "garbled-reply @3 f3 0+2",
              "request @3 f3 0+2 (8 bytes)"}},
        // The line driver's turnaround leaves a byte before the reply.
        Case{"ByteBeforeTheReply",
             joined({kRead3, Bytes{0x00}, kValue3}),
             {"request @3 f3 0+2 (8 bytes)", "garbled (1 bytes)",
              "reply @3 f3 0+2 [17096 0] paired (9 bytes)"}},
        // Listening began inside a frame.
        Case{"TailOfAFrameFirst",
             joined({Bytes(kValue3.begin() + 4, kValue3.end()), kRead3, kValue3}),
             {"garbled (5 bytes)", "request @3 f3 0+2 (8 bytes)",
              "reply @3 f3 0+2 [17096 0] paired (9 bytes)"}},
        // ...or after a request: its reply has no registers to name.
        Case{"ReplyWithoutItsRequest",
             concat(kValue3, kRead3),
             {"reply @3 f3 [17096 0] (9 bytes)", "request @3 f3 0+2 (8 bytes)"}},
        Case{"ReplyFromAnotherDevice",
             joined({kRead3, kInput17, kValue3}),
             {"request @3 f3 0+2 (8 bytes)", "reply @17 f4 [300] (7 bytes)",
              "reply @3 f3 0+2 [17096 0] paired (9 bytes)"}},
        Case{"GarbageLeftAtTheEnd",
             concat(kRead3, Bytes{0x03, 0x03, 0x04, 0x42}),
             {"request @3 f3 0+2 (8 bytes)", "garbled (4 bytes)"}}),
    test::caseName<Case>);

// A small exchange of every kind, two frames to a chunk or cut anywhere: the
// same events as the bytes delivered whole, for every one and two cuts.
TEST(DecodeBursts, CutAnywhereDecodesAsWhole) {
    const Bytes stream = joined({kRead3, kValue3, kTemperatureQuery, kTemperature, Bytes{0x00},
                                 kWriteLine17, kIllegalAddress3, withBadCrc(kRead3),
                                 kDiagnostics9, kDiagnostics9, kRead3});
    const std::vector<BusEvent> whole = decodeWhole(stream);
    ASSERT_EQ(
        lines(whole),
        (std::vector<std::string>{
            "request @3 f3 0+2 (8 bytes)", "reply @3 f3 0+2 [17096 0] paired (9 bytes)",
            "temperature-query (4 bytes)", "temperature-reply 21.5 paired (8 bytes)",
            "garbled (1 bytes)", "request @17 f16 2+3 [2 17 6] (15 bytes)",
            "exception @3 f3 illegal data address (5 bytes)", "crc-failure @3 f3 (8 bytes)",
            "other-function @9 f8 (8 bytes)", "other-function @9 f8 (8 bytes)",
            "garbled-reply @17 f16 2+3 [2 17 6]", "request @3 f3 0+2 (8 bytes)"}));
    auto piece = [&](std::size_t from, std::size_t to) {
        return Bytes(stream.begin() + static_cast<std::ptrdiff_t>(from),
                     stream.begin() + static_cast<std::ptrdiff_t>(to));
    };
    for (std::size_t i = 0; i <= stream.size(); ++i) {
        for (std::size_t j = i; j <= stream.size(); ++j) {
            ASSERT_EQ(decodeChunks({piece(0, i), piece(i, j), piece(j, stream.size())}), whole)
                << "cut at " << i << " and " << j;
        }
    }
    std::vector<Bytes> bytes;
    for (const std::uint8_t byte : stream) {
        bytes.push_back({byte});
    }
    EXPECT_EQ(decodeChunks(bytes), whole);
}

// Chunks at their own times: the reply time runs from the arrival of the
// request's last byte to that of the reply's.
TEST(DecodeTimes, ReplyTimeBetweenTheLastBytes) {
    BusDecoder decoder(kWaits);
    std::vector<BusEvent> events = decoder.feed(Bytes(kRead3.begin(), kRead3.begin() + 5), kStart);
    append(events, decoder.feed(Bytes(kRead3.begin() + 5, kRead3.end()), kStart + 1ms));
    append(events, decoder.feed(Bytes(kValue3.begin(), kValue3.begin() + 2), kStart + 9ms));
    append(events, decoder.feed(Bytes(kValue3.begin() + 2, kValue3.end()), kStart + 12ms));
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].time, kStart + 1ms);
    EXPECT_EQ(events[1].time, kStart + 12ms);
    EXPECT_EQ(events[1].replyTime, 11ms);
}

// A request times out at its limit, whether the decoder learns it from the
// clock or from bytes that arrive later: a reply that begins after the limit
// is not its reply; one that begins before it is, however long it takes.
TEST(DecodeTimes, TimeOutAtTheLimit) {
    const BusClock::time_point limit = kStart + kWaits.replyLimit;
    {
        BusDecoder decoder(kWaits);
        EXPECT_EQ(lines(decoder.feed(kRead3, kStart)),
                  std::vector<std::string>{"request @3 f3 0+2 (8 bytes)"});
        EXPECT_EQ(decoder.nextDeadline(), limit);
        EXPECT_TRUE(decoder.expire(limit - 1us).empty());
        const std::vector<BusEvent> ended = decoder.expire(limit);
        ASSERT_EQ(lines(ended), std::vector<std::string>{"timeout @3 f3 0+2"});
        EXPECT_EQ(ended[0].time, limit);
        EXPECT_EQ(decoder.nextDeadline(), std::nullopt);
    }
    {
        BusDecoder decoder(kWaits);
        decoder.feed(kRead3, kStart);
        const std::vector<BusEvent> late = decoder.feed(kValue3, limit);
        EXPECT_EQ(lines(late), (std::vector<std::string>{"timeout @3 f3 0+2",
                                                         "reply @3 f3 [17096 0] (9 bytes)"}));
        EXPECT_EQ(late.at(0).time, limit);
    }
    {
        BusDecoder decoder(kWaits);
        decoder.feed(kRead3, kStart);
        std::vector<BusEvent> events =
            decoder.feed(Bytes(kValue3.begin(), kValue3.begin() + 3), limit - 1ms);
        EXPECT_TRUE(decoder.expire(limit + 1ms).empty());
        append(events, decoder.feed(Bytes(kValue3.begin() + 3, kValue3.end()), limit + 2ms));
        ASSERT_EQ(lines(events),
                  std::vector<std::string>{"reply @3 f3 0+2 [17096 0] paired (9 bytes)"});
        EXPECT_EQ(events[0].replyTime, kWaits.replyLimit + 2ms);
    }
}

TEST(DecodeTimes, GarbageThenNothingIsAGarbledReply) {
    BusDecoder decoder(kWaits);
    decoder.feed(kRead3, kStart);
    EXPECT_TRUE(decoder.feed(Bytes{0x03, 0x03, 0x04, 0x42}, kStart + 5ms).empty());
    EXPECT_EQ(decoder.nextDeadline(), kStart + 5ms + kWaits.quiet);
    EXPECT_EQ(lines(decoder.expire(kStart + kWaits.replyLimit)),
              (std::vector<std::string>{"garbled (4 bytes)", "garbled-reply @3 f3 0+2"}));
}

// A reply of seven bytes whose request went unseen is also most of a request:
// the eighth byte or the quiet silence settles it.
TEST(DecodeTimes, QuietSilenceSettlesWhatNoByteWill) {
    BusDecoder decoder(kWaits);
    EXPECT_TRUE(decoder.feed(kInput17, kStart).empty());
    EXPECT_EQ(decoder.nextDeadline(), kStart + kWaits.quiet);
    EXPECT_TRUE(decoder.expire(kStart + kWaits.quiet - 1us).empty());
    EXPECT_EQ(lines(decoder.expire(kStart + kWaits.quiet)),
              std::vector<std::string>{"reply @17 f4 [300] (7 bytes)"});
    EXPECT_EQ(decoder.nextDeadline(), std::nullopt);
}

// No frame runs on across the quiet silence: the halves of a request that it
// parts are no request, even when no one asks the decoder between them.
TEST(DecodeTimes, QuietSilencePartsFrames) {
    BusDecoder decoder(kWaits);
    std::vector<BusEvent> events = decoder.feed(Bytes(kRead3.begin(), kRead3.begin() + 4), kStart);
    append(events, decoder.feed(Bytes(kRead3.begin() + 4, kRead3.end()), kStart + kWaits.quiet));
    append(events, decoder.expire(kStart + 2 * kWaits.quiet));
    EXPECT_EQ(lines(events), (std::vector<std::string>{"garbled (4 bytes)", "garbled (4 bytes)"}));
}

}  // namespace
}  // namespace orvell
