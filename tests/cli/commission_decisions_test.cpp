// The plain decisions of a commissioning run: the address list, who answers at the factory
// address, the next address, a round's record, and the report's rows read back on a restart.
#include <gtest/gtest.h>

#include "cli/arguments/address_list.h"
#include "cli/steps/commission_record.h"
#include "cli/steps/commission_round.h"
#include "tests/modbus/reply_bytes.h"

namespace orvell::cli {
namespace {

using namespace std::chrono_literals;
using test::withCrc;

// One list as an operator types it, with what the parser must make of it. A case fills either the
// addresses or the error: a list refused at any item yields no address at all, so 11-13,12 expects
// an empty vector although 11-13 alone would be fine.
struct ListCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // has to be unique there and hold letters, digits or underscores only, as GoogleTest demands
    // of parameter names.
    const char* name;
    const char* text;
    // Compared element by element, so the order counts: 20,11-12,5 has to give 20, 11, 12, 5 and
    // not a sorted list. The element type itself would hold 248 to 255, so the limit of 247 has to
    // come from the parser.
    std::vector<std::uint8_t> addresses;
    // The whole message, compared word for word; empty where the list is accepted. It quotes the
    // full list first and then the item at fault, which for 240-248 is the range as written, not
    // the one address outside.
    std::string error;
};

class AddressLists : public testing::TestWithParam<ListCase> {};

TEST_P(AddressLists, AreReadInTheOrderWrittenOrRefusedByName) {
    const AddressList list = parseAddressList(GetParam().text);
    EXPECT_EQ(list.addresses, GetParam().addresses);
    EXPECT_EQ(list.error, GetParam().error);
}

// The limits are tried from both sides: 247 alone is taken, while 0 and a range that ends at 248
// are refused. An empty item gets the same message as a malformed one, with nothing between its
// quotes, and a wholly empty list counts as one empty item.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressLists,
    testing::Values(
        ListCase{"Range", "11-14", {11, 12, 13, 14}, ""}, ListCase{"One", "247", {247}, ""},
        ListCase{"Mixed", "20,11-12,5", {20, 11, 12, 5}, ""},
        ListCase{"OutsideAtTheTop",
                 "240-248",
                 {},
                 "address list 240-248: '240-248' is neither an address from 1 to 247 nor a range "
                 "A-B of them"},
        ListCase{"Zero",
                 "0,3",
                 {},
                 "address list 0,3: '0' is neither an address from 1 to 247 "
                 "nor a range A-B of them"},
        ListCase{"Backwards", "30-11", {}, "address list 30-11: the range 30-11 runs backwards"},
        ListCase{"Twice", "11-13,12", {}, "address list 11-13,12: address 12 is in it twice"},
        ListCase{"OpenRange",
                 "11-",
                 {},
                 "address list 11-: '11-' is neither an address from 1 "
                 "to 247 nor a range A-B of them"},
        ListCase{"EmptyItem",
                 "11,,12",
                 {},
                 "address list 11,,12: '' is neither an address from "
                 "1 to 247 nor a range A-B of them"},
        ListCase{"Empty",
                 "",
                 {},
                 "address list : '' is neither an address from 1 to 247 nor a "
                 "range A-B of them"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(AddressLists, AreWrittenBackWithRunsAsRanges) {
    // Neighbours that rise by one are joined, and two are enough for a range, as 5-6 shows. The
    // jumps from 13 to 20 and from 20 down to 5 each end a run, and nothing is sorted, so the text
    // still tells the order in which addresses are handed out.
    EXPECT_EQ(addressListText({11, 12, 13, 20, 5, 6}), "11-13,20,5-6");
    EXPECT_EQ(addressListText({7}), "7");
    // The one text here that does not go both ways: no addresses are written as an empty string,
    // which parseAddressList refuses.
    EXPECT_EQ(addressListText({}), "");
}

TEST(NextAddress, IsTheFirstOfTheListNeitherGivenNorInUse) {
    const std::vector<std::uint8_t> list{11, 12, 13, 14};
    EXPECT_EQ(nextAddress(list, {}, {}), 11);
    // The two sets rule addresses out together: 11 and 13 by the first, 12 by the second, which
    // leaves 14.
    EXPECT_EQ(nextAddress(list, {11, 13}, {12}), 14);
    EXPECT_EQ(nextAddress(list, {12}, {}), 11) << "a gap left by a refused write is used";
    // With each address of the list ruled out by one set or the other there is no next one, and
    // the result is empty instead of an address that could be taken for real.
    EXPECT_EQ(nextAddress(list, {11, 12}, {13, 14}), std::nullopt);
    // 30 stands first and is ruled out, so 20 follows although it is the lower number; a search by
    // size would pass the cases above and fail here.
    EXPECT_EQ(nextAddress({30, 20}, {30}, {}), 20) << "in the order written";
}

// What reads at the factory address (1) heard.
struct PresenceCase {
    const char* name;
    // The reads in the order they were made. An Exchange left at its defaults is a read that heard
    // nothing; otherwise it holds a reply, bytes that made no valid frame, or a reply with further
    // frames that came after it.
    std::vector<Exchange> reads;
    // The kind and, for Several, the reason in words; both are compared, so a change to the
    // wording of a reason fails these cases too.
    Presence expected;
};

class FactoryPresence : public testing::TestWithParam<PresenceCase> {};

TEST_P(FactoryPresence, TellsNobodyOneOrSeveral) {
    // The 1 is the address that was asked. It decides which late frames count: a second one from 1
    // means two instruments, one from 9 does not.
    EXPECT_EQ(presenceAt(GetParam().reads, 1), GetParam().expected);
}

const Frame kValueOf1 = withCrc({1, 3, 4, 0x42, 0xC9, 0, 0});
// Differs from kValueOf1 in one data byte and carries a valid CRC of its own, so as a late frame
// it can't be dismissed as noise.
const Frame kOtherValueOf1 = withCrc({1, 3, 4, 0x42, 0xCA, 0, 0});
// A Modbus exception reply: function 3 with its high bit set, then the exception code. A device
// that refuses the read has still shown that it is there.
const Frame kRefusalOf1 = withCrc({1, 0x83, 2});
const Frame kValueOf9 = withCrc({9, 3, 4, 0x42, 0xC9, 0, 0});
// Copies kValueOf1, so it has to stay below it: objects like these are initialized in the order
// they stand in the file.
const Frame kTwoRepliesAtOnce = [] {
    Frame frame = kValueOf1;
    // Changes a data byte after withCrc has computed the checksum. Length, address and function
    // still fit, and the CRC alone gives the collision away.
    frame[5] = 0x10;
    return frame;
}();
const std::string kBadCrc =
    "a reply with a bad CRC (noise on the line, or two instruments at one address answering at "
    "once)";

// One asks for an answer to each read made: one of one is enough, one of two is Nobody. A sign of
// a second sender outweighs a good reply, so a clean first read followed by four stray bytes is
// Several. No reads at all give the same result as silence.
INSTANTIATE_TEST_SUITE_P(
    Table, FactoryPresence,
    testing::Values(
        PresenceCase{"Silent", {Exchange{}, Exchange{}}, {}}, PresenceCase{"NoReads", {}, {}},
        PresenceCase{"AnsweredTwice",
                     {{.reply = HeardFrame{kValueOf1, 5ms}}, {.reply = HeardFrame{kValueOf1, 5ms}}},
                     {Presence::Kind::One}},
        PresenceCase{"ARefusalIsAnInstrumentToo",
                     {{.reply = HeardFrame{kRefusalOf1, 5ms}}},
                     {Presence::Kind::One}},
        // Answered once, then not: not yet believed to be there.
        PresenceCase{"AnsweredOnceOfTwice",
                     {{.reply = HeardFrame{kValueOf1, 5ms}}, Exchange{}},
                     {Presence::Kind::Nobody}},
        PresenceCase{"Collided",
                     {{.garbage = kTwoRepliesAtOnce, .garbageAfter = 9ms}},
                     {Presence::Kind::Several, kBadCrc}},
        PresenceCase{"CollidedOnTheSecondRead",
                     {{.reply = HeardFrame{kValueOf1, 5ms}},
                      {.garbage = {1, 3, 4, 0x42}, .garbageAfter = 9ms}},
                     {Presence::Kind::Several,
                      "a garbled reply (4 bytes that make no frame: noise, or two instruments "
                      "answering at once)"}},
        // One answered quickly, the other after the first reply was in.
        PresenceCase{"TwoRepliesOneAfterTheOther",
                     {{.reply = HeardFrame{kValueOf1, 5ms}, .strays = {{kOtherValueOf1, 60ms}}}},
                     {Presence::Kind::Several, "two replies from address 1 to one request"}},
        PresenceCase{"AnotherSendersFrameIsNoSecond",
                     {{.reply = HeardFrame{kValueOf1, 5ms}, .strays = {{kValueOf9, 60ms}}}},
                     {Presence::Kind::One}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A round from the factory address 1 to 11, and what its record says.
struct RoundCase {
    const char* name;
    // What the round's steps brought. A failure text left empty means that step raised no
    // complaint, and a case sets only the fields its outcome depends on.
    RoundFacts facts;
    CommissionRecord expected;  // the time "T", the factory address 1
};

class Rounds : public testing::TestWithParam<RoundCase> {};

TEST_P(Rounds, AreRecordedWithTheFirstFailedStep) {
    // The time is handed in and not taken from a clock, so the whole record can be compared at
    // once.
    EXPECT_EQ(recordOf(GetParam().facts, "T"), GetParam().expected);
}

// Says only that the write was answered. Whether the instrument then confirmed the change is told
// apart by addressFailure, which is why a case below has this echo and still fails.
const ReplyVerdict kEchoed{.cause = ReplyVerdict::Cause::Answered};
// The registers are parity code 2, address 11 and baud code 4; the records below expect them as
// LineChoice{19200, 2}, which the report writes as 19200 and even.
const ReadResult kReadBack{
    .address = 11, .value = 101.5F, .temperature = 25.0F, .registers = CommRegisters{2, 11, 4}};

// The two member pointers choose which reading is taken out of a copy of kReadBack and which cause
// text explains it. They have to be passed as a pair, value with valueCause or temperature with
// temperatureCause, or the record would find a gap without its reason.
ReadResult readBackWithout(std::optional<float> ReadResult::*field, std::string ReadResult::*cause,
                           std::string text) {
    ReadResult reading = kReadBack;
    reading.*field = std::nullopt;
    reading.*cause = std::move(text);
    return reading;
}

// Expected records that name no outcome rely on the default, which is a failed round. A missing
// temperature leaves the round commissioned with a cause, a missing value fails it. The new
// address is left out in the refused case alone: after a missing reply or confirmation the
// instrument may already hold 11, and giving 11 out again could put two instruments on it.
INSTANTIATE_TEST_SUITE_P(
    Table, Rounds,
    testing::Values(
        RoundCase{"Commissioned",
                  {.newAddress = 11, .addressEcho = kEchoed, .reading = kReadBack},
                  {.time = "T",
                   .newAddress = 11,
                   .line = LineChoice{19200, 2},
                   .value = 101.5F,
                   .temperature = 25.0F,
                   .outcome = CommissionRecord::Outcome::Commissioned}},
        // A device of another maker: no AA query. Said, and commissioned all the same.
        RoundCase{"WithoutItsTemperature",
                  {.newAddress = 11,
                   .addressEcho = kEchoed,
                   .reading = readBackWithout(&ReadResult::temperature,
                                              &ReadResult::temperatureCause, "no reply")},
                  {.time = "T",
                   .newAddress = 11,
                   .line = LineChoice{19200, 2},
                   .value = 101.5F,
                   .outcome = CommissionRecord::Outcome::Commissioned,
                   .cause = "address 11, temperature: no reply"}},
        RoundCase{"ValueNotReadBack",
                  {.newAddress = 11,
                   .addressEcho = kEchoed,
                   .reading = readBackWithout(&ReadResult::value, &ReadResult::valueCause,
                                              "a reply with a bad CRC")},
                  {.time = "T",
                   .newAddress = 11,
                   .line = LineChoice{19200, 2},
                   .temperature = 25.0F,
                   .cause = "address 11, value: a reply with a bad CRC"}},
        // A refused write stores nothing: the address is not spent.
        RoundCase{"AddressRefused",
                  {.newAddress = 11,
                   .addressEcho = {.cause = ReplyVerdict::Cause::Refused, .code = 4},
                   .addressFailure = "set-address 1 to 11: refused"},
                  {.time = "T", .cause = "set-address 1 to 11: refused"}},
        // Echoed but not confirmed, or not answered: it may hold the address.
        RoundCase{
            "AddressNotConfirmed",
            {.newAddress = 11,
             .addressEcho = kEchoed,
             .addressFailure = "address 11 does not confirm the change"},
            {.time = "T", .newAddress = 11, .cause = "address 11 does not confirm the change"}},
        RoundCase{"AddressWriteUnanswered",
                  {.newAddress = 11,
                   .addressEcho = {.cause = ReplyVerdict::Cause::TimedOut},
                   .addressFailure = "set-address 1 to 11: no reply"},
                  {.time = "T", .newAddress = 11, .cause = "set-address 1 to 11: no reply"}},
        RoundCase{
            "LineNotConfirmed",
            {.newAddress = 11,
             .addressEcho = kEchoed,
             .lineFailure = "address 11 does not confirm 19200 8E1"},
            {.time = "T", .newAddress = 11, .cause = "address 11 does not confirm 19200 8E1"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

const CommissionRecord kCommissioned{.time = "2026-12-15T18:45:05.123Z",
                                     .newAddress = 11,
                                     .line = LineChoice{19200, 2},
                                     .value = 101.5F,
                                     .temperature = 25.0F,
                                     .outcome = CommissionRecord::Outcome::Commissioned};
// A cause with a comma and quotes: quoted, quotes doubled.
const CommissionRecord kCollision{.time = "2026-12-15T18:46:00.000Z",
                                  .outcome = CommissionRecord::Outcome::Collision,
                                  .cause = "two answer (\"noise\", or two at once)"};
// Sets no outcome, so it is written as failed, but it has a new address. That pair is what makes
// 12 count as given when the report is read back.
const CommissionRecord kNotConfirmed{.time = "2026-12-15T18:47:00.000Z",
                                     .newAddress = 12,
                                     .cause = "address 12 does not confirm the change"};

TEST(ReportRows, InCsvJsonAndWords) {
    EXPECT_EQ(reportHeader(),
              "time,factory address,new address,baud,parity,value,temperature,outcome,cause\n");
    EXPECT_EQ(reportRow(kCommissioned, false),
              "2026-12-15T18:45:05.123Z,1,11,19200,even,101.500,25.000,commissioned,\n");
    // What a collision lacks stays as empty cells, so the row keeps its nine columns and the
    // outcome stays in the eighth.
    EXPECT_EQ(reportRow(kCollision, false),
              "2026-12-15T18:46:00.000Z,1,,,,,,collision,"
              "\"two answer (\"\"noise\"\", or two at once)\"\n");
    EXPECT_EQ(reportRow(kCommissioned, true),
              R"({"time":"2026-12-15T18:45:05.123Z","factory_address":1,"new_address":11,)"
              R"("baud":19200,"parity":"even","value":101.500,"temperature":25.000,)"
              R"("outcome":"commissioned","cause":""})"
              "\n");
    // In JSON the missing numbers and parity are null, and each key is still there; the reader
    // refuses a row without its new_address key.
    EXPECT_EQ(reportRow(kNotConfirmed, true),
              R"({"time":"2026-12-15T18:47:00.000Z","factory_address":1,"new_address":12,)"
              R"("baud":null,"parity":null,"value":null,"temperature":null,)"
              R"("outcome":"failed","cause":"address 12 does not confirm the change"})"
              "\n");
    EXPECT_EQ(recordText(kCommissioned),
              "2026-12-15T18:45:05.123Z  address 1 is now 11 at 19200 8E1: value 101.500, "
              "temperature 25.000\n");
    // The closing remark tells the operator that 12 won't be offered again, although the round
    // failed.
    EXPECT_EQ(recordText(kNotConfirmed),
              "2026-12-15T18:47:00.000Z  address 1 not commissioned: address 12 does not "
              "confirm the change (address 12 counted as given)\n");
    EXPECT_EQ(recordText(kCollision),
              "2026-12-15T18:46:00.000Z  address 1: two answer (\"noise\", or two at once); "
              "nothing written\n");
}

// What this program wrote is read back; anything else is refused by its line.
struct ReportCase {
    const char* name;
    bool json;
    std::string text;
    // A set, since the reader has to tell which addresses are spent and not in which order.
    std::set<std::uint8_t> given;
    std::string error;
};

class ReportsReadBack : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportsReadBack, GiveTheAddressesGiven) {
    const ReportReading reading = readReport(GetParam().text, GetParam().json);
    EXPECT_EQ(reading.given, GetParam().given);
    EXPECT_EQ(reading.error, GetParam().error);
}

std::string written(bool json) {
    std::string text = json ? "" : reportHeader();
    // One row of each kind: 11 commissioned, a collision without a new address, 12 failed. Read
    // back, they give 11 and 12.
    for (const CommissionRecord& record : {kCommissioned, kCollision, kNotConfirmed}) {
        text += reportRow(record, json);
    }
    return text;
}

// A run cut short between the row that says 13 is being written and the write's outcome: 13
// is not given, so that the next run asks at it first.
std::string cutShort(bool json) {
    const CommissionRecord writing{.time = "2026-12-15T18:48:00.000Z",
                                   .newAddress = 13,
                                   .outcome = CommissionRecord::Outcome::Writing,
                                   // A cause that quotes another row's outcome changes nothing.
                                   .cause = R"("outcome":"writing")"};
    CommissionRecord elsewhere = writing;
    // This row differs from the one for 13 in address and outcome but keeps the misleading cause.
    // A reader that searched the row's text for the writing outcome would drop 14; the expected
    // set of 11, 12 and 14 shows that the field itself has to be read.
    elsewhere.newAddress = 14;
    elsewhere.outcome = CommissionRecord::Outcome::Failed;
    // The row for 13 comes last, as it does where a run ended before it could add the outcome.
    return written(json) + reportRow(elsewhere, json) + reportRow(writing, json);
}

// An empty text is accepted in CSV even without a header, as is a header alone, so a run that
// wrote no rows can be taken up again. A row is refused for an address of 248, for eight cells in
// place of nine, or for a quote that is never closed, and each refusal here expects no addresses.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportsReadBack,
    testing::Values(
        ReportCase{"Csv", false, written(false), {11, 12}, ""},
        ReportCase{"Json", true, written(true), {11, 12}, ""},
        ReportCase{"CutShortCsv", false, cutShort(false), {11, 12, 14}, ""},
        ReportCase{"CutShortJson", true, cutShort(true), {11, 12, 14}, ""},
        ReportCase{"Empty", false, "", {}, ""},
        ReportCase{"HeaderOnly", false, reportHeader(), {}, ""},
        // Copied from Windows, or a last line without its end.
        ReportCase{"WindowsLineEnds",
                   false,
                   "time,factory address,new address,baud,parity,value,temperature,outcome,"
                   "cause\r\nT,1,13,,,,,failed,x\r\nT,1,14,,,,,failed,x",
                   {13, 14},
                   ""},
        ReportCase{"AnotherFile",
                   false,
                   "time,address 3,address 17\n",
                   {},
                   "line 1 is not the header of a CSV commissioning report"},
        ReportCase{"CsvReadAsJson",
                   true,
                   written(false),
                   {},
                   "line 1 is not a row of a JSON commissioning report"},
        ReportCase{"AddressOutside",
                   false,
                   reportHeader() + "T,1,248,,,,,failed,x\n",
                   {},
                   "line 2 is not a row of a CSV commissioning report"},
        ReportCase{"CellMissing",
                   false,
                   reportHeader() + "T,1,11,,,,failed,x\n",
                   {},
                   "line 2 is not a row of a CSV commissioning report"},
        ReportCase{"QuoteLeftOpen",
                   false,
                   reportHeader() + "T,1,11,,,,,failed,\"x\n",
                   {},
                   "line 2 is not a row of a CSV commissioning report"},
        ReportCase{"JsonWithoutItsAddress",
                   true,
                   R"({"time":"T","outcome":"failed"})"
                   "\n",
                   {},
                   "line 1 is not a row of a JSON commissioning report"},
        // The key inside a string is escaped, and not taken for the field.
        ReportCase{"JsonKeyInACause",
                   true,
                   R"({"cause":"\"new_address\":12","new_address":null,"outcome":"failed"})"
                   "\n",
                   {},
                   ""}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace orvell::cli
