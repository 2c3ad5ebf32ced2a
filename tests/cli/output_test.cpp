/*
 * Checks what the command-line tool prints as text, JSON, CSV, progress bar and bus trace by
 * comparing exact strings, so wording, spacing and the number of decimals are part of the
 * contract. The print functions write to a string stream and take a last flag that chooses JSON,
 * so a test can hand over the same data twice and compare both forms. Where output carries a time,
 * it is passed in, which keeps the results independent of the clock. Tables of cases feed the
 * parameterised tests, and no state passes from one test to another.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/output/bus_event_text.h"
#include "cli/output/csv_writer.h"
#include "cli/output/frame_trace.h"
#include "cli/output/json_writer.h"
#include "cli/output/output.h"
#include "cli/output/progress_bar.h"
#include "cli/output/time_stamp.h"

namespace orvell::cli {
namespace {

using namespace std::chrono;

// A missing reply leaves its cell empty but keeps the comma, so later values stay under their own
// address: 100.25, nothing and -0.5 give T,100.250,,-0.500.
TEST(Csv, HeaderAndRowsHaveOneCellPerInstrumentAndEmptyCellsForNoReply) {
    EXPECT_EQ(csvHeader({3, 17, 120}), "time,address 3,address 17,address 120\n");
    EXPECT_EQ(csvRow("T", {100.25F, std::nullopt, -0.5F}), "T,100.250,,-0.500\n");
    EXPECT_EQ(csvRow("T", {std::nullopt, std::nullopt}), "T,,\n");
}

TEST(Csv, WriterFlushesTheHeaderAtOnce) {
    std::ostringstream out;
    // The constructor itself writes the header, so the columns are there before the first reading;
    // write then adds only a row.
    CsvWriter writer(out, {5});
    EXPECT_EQ(out.str(), "time,address 5\n");
    writer.write("T", {std::nullopt});
    EXPECT_EQ(out.str(), "time,address 5\nT,\n");
}

// when counts UTC milliseconds from 1970 and is negative for earlier moments.
struct StampCase {
    const char* name;
    sys_time<milliseconds> when;
    const char* text;
};

class TimeStamps : public testing::TestWithParam<StampCase> {};

TEST_P(TimeStamps, AreIsoInUtcWithMilliseconds) {
    EXPECT_EQ(isoTimeStamp(GetParam().when), GetParam().text);
}

// LeapDay ends in 999 ms, which must not be rounded up, or the stamp would move into March.
// BeforeEpoch is -43,199,995 ms and has to be split by rounding down, into day -1 plus
// 12:00:00.005. Rounding towards zero would give day 0 and a negative time of day.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeStamps,
    testing::Values(StampCase{"Epoch", sys_days{1970y / January / 1}, "1970-01-01T00:00:00.000Z"},
                    StampCase{"LeapDay",
                              sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms,
                              "2024-02-29T23:59:59.999Z"},
                    StampCase{"BeforeEpoch", sys_days{1969y / December / 31} + 12h + 5ms,
                              "1969-12-31T12:00:00.005Z"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(Json, EscapesTextAndSeparatesMembers) {
    JsonWriter json;
    json.beginObject()
        .key("text")
        .string("a \"b\"\\\n\x01")
        .key("list")
        .beginArray()
        .number(1LL)
        .number(2.5F)
        .null()
        .boolean(false)
        .endArray()
        .key("empty")
        .beginObject()
        .endObject()
        .endObject();
    EXPECT_EQ(json.text(),
              R"({"text":"a \"b\"\\\n\u0001","list":[1,2.500,null,false],"empty":{}})");
}

// A device path or a system message in another encoding stays JSON: each byte that is not
// part of well-formed UTF-8 becomes U+FFFD; well-formed UTF-8 passes as it is.
// Register values are numbers where their format shows one; hex and what is no number stay
// text.
TEST(Json, AShownValueIsANumberWhereItIsOne) {
    JsonWriter json;
    json.beginArray();
    // The digits go in unchanged, and only the quotes are decided. JSON has no hex, no nan or
    // infinity and no leading zeros, so 0x1A2B, nan, -inf and 01 are quoted; a bare 01 would make
    // the whole document invalid.
    for (const char* value : {"116.89941", "-2", "0", "3.4e+38", "0x1A2B", "nan", "-inf", "01"}) {
        json.shownValue(value);
    }
    json.endArray();
    EXPECT_EQ(json.text(), R"([116.89941,-2,0,3.4e+38,"0x1A2B","nan","-inf","01"])");
}

// Replacement goes by byte, not by sequence: the overlong pair C0 AF gives two U+FFFD, the
// surrogate ED A0 80 three and the cut-off E2 82 two.
TEST(Json, TextThatIsNotUtf8BecomesReplacementCharacters) {
    JsonWriter json;
    json.beginArray()
        .string("/dev/tty\xE9")                    // Latin-1 e-acute
        .string("caf\xC3\xA9 \xE2\x82\xAC")        // UTF-8 e-acute and the euro sign
        .string("\xC0\xAF \xED\xA0\x80 \xE2\x82")  // overlong, surrogate, cut off
        .endArray();
    EXPECT_EQ(json.text(),
              "[\"/dev/tty\xEF\xBF\xBD\",\"caf\xC3\xA9 \xE2\x82\xAC\","
              "\"\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
              "\xEF\xBF\xBD\xEF\xBF\xBD\"]");
}

// The bar is taken off the screen before the results are printed.
TEST(Progress, IsClearedOnceBeforeTheResults) {
    std::ostringstream err;
    ProgressBar bar(err, true, 10);
    bar.show(3, "x");
    bar.clear();
    const std::string cleared = err.str();
    // The carriage return goes to the start of the line and the escape sequence erases from there
    // to its end, so what is printed next starts on an empty line.
    EXPECT_TRUE(cleared.ends_with("\r\033[K")) << cleared;
    // With no bar on the screen clear must write nothing, or it could erase a line of results
    // printed since.
    bar.clear();
    EXPECT_EQ(err.str(), cleared) << "nothing more to clear";
}

// JSON has no spelling for NaN, so number writes null and the document stays valid.
TEST(Json, ANumberThatIsNoneIsNull) {
    JsonWriter json;
    json.beginArray().number(std::numeric_limits<float>::quiet_NaN()).endArray();
    EXPECT_EQ(json.text(), "[null]");
}

// The tool's name stands only before the text form; the JSON object carries the bare message with
// its quotes escaped.
TEST(Output, AnErrorIsOneLineOrOneObject) {
    std::ostringstream text;
    std::ostringstream json;
    printError(text, "COM1: \"busy\"", false);
    printError(json, "COM1: \"busy\"", true);
    EXPECT_EQ(text.str(), "orvell-cli: COM1: \"busy\"\n");
    EXPECT_EQ(json.str(), "{\"error\":\"COM1: \\\"busy\\\"\"}\n");
}

// Addresses and values belong together by position, so the missing second value is that of address
// 17. It is a dash in text and null in JSON, which keeps the silent instrument visible. JSON keys
// must be strings, hence "3".
TEST(Output, AReadingWithoutReplyShowsNoValue) {
    std::ostringstream text;
    std::ostringstream json;
    printReading(text, "T", {3, 17}, {1.5F, std::nullopt}, false);
    printReading(json, "T", {3, 17}, {1.5F, std::nullopt}, true);
    EXPECT_EQ(text.str(), "T  3=1.500  17=-\n");
    EXPECT_EQ(json.str(), R"({"time":"T","values":{"3":1.500,"17":null}})"
                          "\n");
}

// Ports in JSON: one object per line, as every command's JSON.
TEST(Output, PortsInJsonAreOneObjectALine) {
    // The number in a pair becomes the port's name, 5 as COM5. There is no array around the
    // objects, so a reader can take them line by line.
    std::ostringstream json;
    printPorts(json, {{1, "/dev/pts/3"}, {5, "tcp://127.0.0.1:4001"}}, true);
    EXPECT_EQ(json.str(), R"({"port":"COM1","resolves_to":"/dev/pts/3"})"
                          "\n"
                          R"({"port":"COM5","resolves_to":"tcp://127.0.0.1:4001"})"
                          "\n");
}

// A stopped scan says which line settings and addresses it covered and which it did not.
struct StoppedScan {
    const char* name;
    // Number of settings already left behind, counted from the front of lines; it is also the
    // index of the setting the scan stopped in.
    std::size_t linesDone;
    // Last address probed in that setting, 0 when there was none.
    int reached;
    const char* coverage;  // in the summary's text
    const char* json;      // the summary's covered and not_covered
};

class StoppedScans : public testing::TestWithParam<StoppedScan> {};

TEST_P(StoppedScans, SayWhatTheyCovered) {
    // The second number of a line is its parity code, 0 shown as 8N1 and 2 as 8E1. The waits are
    // printed in milliseconds with one decimal, 14700 us as 14.7 ms.
    ScanResult result{.port = "COM1",
                      .lines = {{9600, 0}, {9600, 2}, {19200, 2}},
                      .from = 1,
                      .to = 247,
                      .wait = microseconds{14700},
                      .fullWait = milliseconds{300},
                      .elapsed = milliseconds{4012},
                      .stopped = true,
                      .linesDone = GetParam().linesDone,
                      .reached = GetParam().reached};
    std::ostringstream text;
    std::ostringstream json;
    printScan(text, result, false);
    printScan(json, result, true);
    EXPECT_EQ(text.str(), std::string("0 instruments found in 4012 ms, stopped (") +
                              GetParam().coverage + "; time-out 14.7 ms, 300.0 ms to confirm)\n");
    // Only the end of the JSON is compared, because the coverage is what differs between the
    // cases.
    EXPECT_TRUE(json.str().ends_with(std::string(R"("stopped":true,)") + GetParam().json + "}\n"))
        << json.str();
}

// Stopped at 57 of 247, the first setting is split into 1-57 and 58-247. With nothing reached it
// is not split but goes wholly to not covered. With linesDone 1 and reached 247 the second setting
// is complete though not yet counted as done, so it must appear as covered, with no empty
// remainder after 247. The text leaves out the addresses of a whole setting, while JSON gives from
// and to.
INSTANTIATE_TEST_SUITE_P(
    Table, StoppedScans,
    testing::Values(
        StoppedScan{"InTheFirstSetting", 0, 57,
                    "covered: 9600 8N1 addresses 1-57; not covered: 9600 8N1 addresses 58-247, "
                    "9600 8E1, 19200 8E1",
                    R"("covered":[{"line":{"baud":9600,"parity":"none"},"from":1,"to":57}],)"
                    R"("not_covered":[{"line":{"baud":9600,"parity":"none"},"from":58,"to":247},)"
                    R"({"line":{"baud":9600,"parity":"even"},"from":1,"to":247},)"
                    R"({"line":{"baud":19200,"parity":"even"},"from":1,"to":247}])"},
        StoppedScan{"BeforeTheFirstProbe", 0, 0,
                    "covered: nothing; not covered: 9600 8N1, 9600 8E1, 19200 8E1",
                    R"("covered":[],)"
                    R"("not_covered":[{"line":{"baud":9600,"parity":"none"},"from":1,"to":247},)"
                    R"({"line":{"baud":9600,"parity":"even"},"from":1,"to":247},)"
                    R"({"line":{"baud":19200,"parity":"even"},"from":1,"to":247}])"},
        StoppedScan{
            "AtTheLastAddressOfTheSecond", 1, 247,
            "covered: 9600 8N1, 9600 8E1; not covered: 19200 8E1",
            R"("covered":[{"line":{"baud":9600,"parity":"none"},"from":1,"to":247},)"
            R"({"line":{"baud":9600,"parity":"even"},"from":1,"to":247}],)"
            R"("not_covered":[{"line":{"baud":19200,"parity":"even"},"from":1,"to":247}])"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Each instrument of a scan is one line, or one JSON object, as it is found.
TEST(Output, AFoundInstrumentIsOneLineOrOneObject) {
    // Baud and parity appear twice: line is the setting of the scan, while registers holds codes
    // that are translated for display, baud code 3 as 9600. The text shows both, so a difference
    // between them would be visible. The slowest reply appears in JSON only.
    const FoundInstrument found{.address = 17,
                                .line = {9600, 0},
                                .value = 117.054F,
                                .registers = CommRegisters{0, 17, 3},
                                .slowestReply = microseconds{8500}};
    std::ostringstream text;
    std::ostringstream json;
    printFound(text, found, false);
    printFound(json, found, true);
    EXPECT_EQ(text.str(), "address 17 at 9600 8N1: value 117.054, parity none, baud 9600\n");
    EXPECT_EQ(json.str(),
              R"({"address":17,"line":{"baud":9600,"parity":"none"},"value":117.054,)"
              R"("registers":{"parity_code":0,"address":17,"baud_code":3,"parity":"none",)"
              R"("baud":9600},"slowest_reply_us":8500,"late":false})"
              "\n");
}

// Who a device is, as a scan's line and its JSON object say it: what the device
// sent is shown as it is where printable, and never breaks the line or the JSON.
struct IdentityCase {
    // text is what follows the registers in the line and json is the value of the member identity;
    // the test adds what surrounds them.
    const char* name;
    DeviceIdentity identity;
    const char* text;
    const char* json;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IdentityCase. Without it a case would be printed as the raw bytes of the struct, pointers
// included, which can differ from run to run.
void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << c.name;
}

class Identities : public testing::TestWithParam<IdentityCase> {};

TEST_P(Identities, JoinAFoundInstrumentsLineAndObject) {
    // registers is left unset, which the text shows as a dash and JSON as null. The identity comes
    // last, as a member that the object of an instrument without one does not have.
    const FoundInstrument found{
        .address = 3, .line = {9600, 0}, .value = 1.0F, .identity = GetParam().identity};
    std::ostringstream text;
    std::ostringstream json;
    printFound(text, found, false);
    printFound(json, found, true);
    EXPECT_EQ(text.str(), std::string("address 3 at 9600 8N1: value 1.000, registers -, ") +
                              GetParam().text + "\n");
    EXPECT_EQ(json.str(), std::string(R"({"address":3,"line":{"baud":9600,"parity":"none"},)"
                                      R"("value":1.000,"registers":null,"slowest_reply_us":0,)"
                                      R"("late":false,"identity":)") +
                              GetParam().json + "}\n");
}

// Objects 0, 1 and 2 are vendor, product code and revision; object 0x80 is not shown.
// BytesThatAreNoText gives its length, 11, because a plain literal would lose the final NUL. The
// text writes unprintable bytes as \x0A or \x1B, so the newline cannot break the line and the
// escape sequence does not reach the terminal; JSON uses its own escapes, and U+FFFD for the lone
// FF. A server ID is shown in hex even where its bytes are letters.
INSTANTIATE_TEST_SUITE_P(
    Table, Identities,
    testing::Values(
        IdentityCase{"BasicObjects",
                     {.identification =
                          DeviceIdentification{1, false, 0, {{0, "Orvell"}, {1, "PT-300"}, {2, "V2.11"}}}},
                     R"(vendor "Orvell", product code "PT-300", revision "V2.11")",
                     R"({"vendor":"Orvell","product_code":"PT-300","revision":"V2.11",)"
                     R"("server_id":null,"problem":null})"},
        IdentityCase{"SomeObjects",
                     {.identification = DeviceIdentification{1, false, 0, {{2, "1.0"}, {0x80, "x"}}}},
                     R"(revision "1.0")",
                     R"({"vendor":null,"product_code":null,"revision":"1.0",)"
                     R"("server_id":null,"problem":null})"},
        IdentityCase{"NoBasicObjects",
                     {.identification = DeviceIdentification{}},
                     "a device identification without its basic objects",
                     R"({"vendor":null,"product_code":null,"revision":null,)"
                     R"("server_id":null,"problem":null})"},
        IdentityCase{"BytesThatAreNoText",
                     {.identification = DeviceIdentification{
                          1, false, 0, {{0, std::string("a\"b\\\n\x1B[2J\xFF\0", 11)}}}},
                     R"(vendor "a\"b\\\x0A\x1B[2J\xFF\x00")",
                     R"({"vendor":"a\"b\\\n\u001b[2J)"
                     "\xEF\xBF\xBD"  // U+FFFD
                     R"(\u0000","product_code":null,)"
                     R"("revision":null,"server_id":null,"problem":null})"},
        IdentityCase{"ServerId",
                     {.serverId = std::vector<std::uint8_t>{0x4F, 0x52, 0xFF}},
                     "server ID 4F 52 FF",
                     R"({"vendor":null,"product_code":null,"revision":null,)"
                     R"("server_id":"4F 52 FF","problem":null})"},
        IdentityCase{"Neither",
                     {.problem = "device identification: refused: exception 1 (illegal "
                                 "function); server ID: no reply within 300 ms"},
                     "no identity (device identification: refused: exception 1 (illegal "
                     "function); server ID: no reply within 300 ms)",
                     R"({"vendor":null,"product_code":null,"revision":null,"server_id":null,)"
                     R"("problem":"device identification: refused: exception 1 (illegal )"
                     R"(function); server ID: no reply within 300 ms"})"}),
    [](const testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

TEST(Output, InfoIsOneLineOrOneObject) {
    // The identity reads the same as in a scan's output; only the address stands before it.
    const DeviceIdentity identity{.serverId = std::vector<std::uint8_t>{0x01, 0xFF}};
    std::ostringstream text;
    std::ostringstream json;
    printIdentity(text, 7, identity, false);
    printIdentity(json, 7, identity, true);
    EXPECT_EQ(text.str(), "address 7: server ID 01 FF\n");
    EXPECT_EQ(json.str(), R"({"address":7,"identity":{"vendor":null,"product_code":null,)"
                          R"("revision":null,"server_id":"01 FF","problem":null}})"
                          "\n");
}

struct BarCase {
    const char* name;
    std::size_t done;
    std::size_t total;
    const char* text;
};

class Progress : public testing::TestWithParam<BarCase> {};

TEST_P(Progress, FillsInProportion) {
    EXPECT_EQ(progressText(GetParam().done, GetParam().total, "x"), GetParam().text);
}

// The bar has 30 cells, so 10 of 20 fills 15 and shows 50%. The percentage takes three places,
// which keeps the label in one column. More done than the total is held at 100%, and a total of 0
// counts as finished, since there is no share to calculate.
INSTANTIATE_TEST_SUITE_P(
    Table, Progress,
    testing::Values(BarCase{"None", 0, 247, "[------------------------------]   0% x"},
                    BarCase{"Half", 10, 20, "[###############---------------]  50% x"},
                    BarCase{"All", 247, 247, "[##############################] 100% x"},
                    BarCase{"PastTheEnd", 300, 247, "[##############################] 100% x"},
                    BarCase{"NothingToDo", 0, 0, "[##############################] 100% x"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(Progress, AHiddenBarWritesNothingButWarnings) {
    std::ostringstream err;
    {
        // The bar has a block of its own so that it is destroyed before the check, and anything
        // its destructor wrote would be caught too. Hidden, it ignores show but still passes on
        // what say is given.
        ProgressBar bar(err, false, 10);
        bar.show(5, "x");
        bar.say("warning: w");
    }
    EXPECT_EQ(err.str(), "warning: w\n");
}

TEST(Trace, ALineIsTimeDirectionBytesAndMeaning) {
    const std::vector<std::uint8_t> request{0x05, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC5, 0x8F};
    const std::vector<std::uint8_t> refusal{0x05, 0x83, 0x02, 0xC0, 0xF1};
    // Microseconds are shown as milliseconds with three decimals, 1234 us as 1.234 ms. The flag
    // true means sent, false heard. With an empty meaning the line ends at the last byte, without
    // trailing spaces.
    EXPECT_EQ(traceLine({1234us, true, request, ""}),
              "trace  1.234 ms  sent   05 03 00 00 00 02 C5 8F");
    EXPECT_EQ(traceLine({14213us, false, refusal, "exception 2 (illegal data address)"}),
              "trace  14.213 ms  heard  05 83 02 C0 F1  exception 2 (illegal data address)");
}

// Registers of any device: one line per value, with the registers that hold it; a write on
// one line; JSON with the registers as they came and the values as shown.
TEST(Output, RegistersInTheirFormat) {
    // A float takes two registers, high word first: 3FC0 0000 is 1.5 and C000 0000 is -2, so four
    // registers from 16 on give two lines. JSON also keeps the registers themselves as decimal
    // numbers, 16320 for 3FC0, so a reader can decode them in another format.
    const RegistersResult read{.address = 9,
                               .table = RegisterTable::Input,
                               .first = 16,
                               .format = RegisterFormat::Float32,
                               .registers = {0x3FC0, 0x0000, 0xC000, 0x0000}};
    std::ostringstream text;
    std::ostringstream json;
    printRegisters(text, read, false);
    printRegisters(json, read, true);
    EXPECT_EQ(text.str(),
              "address 9, input registers 16-17: 1.5\naddress 9, input registers 18-19: -2\n");
    EXPECT_EQ(json.str(), R"({"address":9,"table":"input","function":4,"first":16,"count":4,)"
                          R"("format":"float","registers":[16320,0,49152,0],"values":[1.5,-2]})"
                          "\n");

    // Setting writeFunction turns the result into a write. Table and format stay at their
    // defaults, which show a holding register and a plain number, 0x00FF as 255.
    const RegistersResult written{
        .address = 3, .first = 8, .registers = {0x00FF}, .writeFunction = 6};
    std::ostringstream line;
    printRegisters(line, written, false);
    EXPECT_EQ(line.str(),
              "address 3, holding register 8: wrote 255 by function 6, echoed and read back\n");
}

struct EventCase {
    const char* name;
    BusEvent event;
    // Decides how register values are shown; the frame's bytes are hex regardless.
    RegisterFormat format;
    std::string text;
    std::string json;
    std::string csv;
};

class Events : public testing::TestWithParam<EventCase> {};

TEST_P(Events, AreOneLineOneObjectOneRow) {
    const EventCase& c = GetParam();
    EXPECT_EQ(eventText(c.event, "T", c.format), c.text + "\n");
    EXPECT_EQ(eventJson(c.event, "T", c.format), c.json + "\n");
    EXPECT_EQ(eventCsvRow(c.event, "T", c.format), c.csv + "\n");
}

// A CSV row has twelve cells: time, event, address, function, first register, count, values,
// exception code, its name, temperature, reply time and bytes. What an event lacks stays an empty
// cell there, so the columns keep their place, but is left out of text and JSON. Reply times are
// milliseconds in text and CSV but microseconds in JSON, 17.043 against 17043. Function 0x2B is
// hex in the text only and 43 elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Table, Events,
    testing::Values(
        EventCase{"Request",
                  {.kind = BusEventKind::Request,
                   .address = 9,
                   .function = 4,
                   .registers = RegisterRange{16, 2},
                   .bytes = {9, 4, 0, 16, 0, 2, 0x71, 0x46}},
                  RegisterFormat::Uint16,
                  "T  request  address 9  read input registers 16-17",
                  R"({"time":"T","event":"request","address":9,"function":4,"first":16,)"
                  R"("count":2,"bytes":"09 04 00 10 00 02 71 46"})",
                  "T,request,9,4,16,2,,,,,,09 04 00 10 00 02 71 46"},
        EventCase{"ReplyAsFloat",
                  {.kind = BusEventKind::Reply,
                   .address = 9,
                   .function = 3,
                   .registers = RegisterRange{0, 2},
                   .values = {0x3FC0, 0x0000},
                   .replyTime = 17043us,
                   .bytes = {9, 3, 4, 0x3F, 0xC0, 0, 0, 0x7F, 0xDB}},
                  RegisterFormat::Float32,
                  "T  reply  address 9  read holding registers 0-1: 1.5  after 17.043 ms",
                  R"({"time":"T","event":"reply","address":9,"function":3,"first":0,"count":2,)"
                  R"("registers":[16320,0],"values":[1.5],"reply_us":17043,)"
                  R"("bytes":"09 03 04 3F C0 00 00 7F DB"})",
                  "T,reply,9,3,0,2,1.5,,,,17.043,09 03 04 3F C0 00 00 7F DB"},
        // A 32-bit format cannot pair an odd count of registers: they show as they are.
        EventCase{"OddRegistersOfAFloat",
                  {.kind = BusEventKind::Request,
                   .address = 0,
                   .function = 6,
                   .registers = RegisterRange{3, 1},
                   .values = {7},
                   .bytes = {0, 6, 0, 3, 0, 7, 0x39, 0xD9}},
                  RegisterFormat::Float32,
                  "T  request  address 0  write register 3: 7",
                  R"({"time":"T","event":"request","address":0,"function":6,"first":3,)"
                  R"("count":1,"registers":[7],"values":[7],"bytes":"00 06 00 03 00 07 39 D9"})",
                  "T,request,0,6,3,1,7,,,,,00 06 00 03 00 07 39 D9"},
        EventCase{"Exception",
                  {.kind = BusEventKind::Exception,
                   .address = 12,
                   .function = 4,
                   .registers = RegisterRange{0, 2},
                   .exceptionCode = 1,
                   .replyTime = 1200us,
                   .bytes = {12, 0x84, 1, 0x13, 0x03}},
                  RegisterFormat::Uint16,
                  "T  exception  address 12  read input registers 0-1: exception 1 (illegal "
                  "function)  after 1.200 ms",
                  R"({"time":"T","event":"exception","address":12,"function":4,"first":0,)"
                  R"("count":2,"exception_code":1,"exception":"illegal function",)"
                  R"("reply_us":1200,"bytes":"0C 84 01 13 03"})",
                  "T,exception,12,4,0,2,,1,illegal function,,1.200,0C 84 01 13 03"},
        EventCase{"Timeout",
                  {.kind = BusEventKind::Timeout,
                   .address = 7,
                   .function = 3,
                   .registers = RegisterRange{0, 2}},
                  RegisterFormat::Uint16,
                  "T  timeout  address 7  read holding registers 0-1",
                  R"({"time":"T","event":"timeout","address":7,"function":3,"first":0,"count":2})",
                  "T,timeout,7,3,0,2,,,,,,"},
        EventCase{"Garbled",
                  {.kind = BusEventKind::Garbled, .bytes = {0x00, 0xFF, 0x42}},
                  RegisterFormat::Uint16,
                  "T  garbled  3 bytes: 00 FF 42",
                  R"({"time":"T","event":"garbled","bytes":"00 FF 42"})",
                  "T,garbled,,,,,,,,,,00 FF 42"},
        EventCase{"OtherFunction",
                  {.kind = BusEventKind::OtherFunction,
                   .address = 9,
                   .function = 0x2B,
                   .bytes = {0x09, 0x2B, 0x0E, 0x01, 0x00, 0x58, 0x76}},
                  RegisterFormat::Uint16,
                  "T  other-function  address 9  function 0x2B  7 bytes: 09 2B 0E 01 00 58 76",
                  R"({"time":"T","event":"other-function","address":9,"function":43,)"
                  R"("bytes":"09 2B 0E 01 00 58 76"})",
                  "T,other-function,9,43,,,,,,,,09 2B 0E 01 00 58 76"},
        EventCase{"TemperatureReply",
                  {.kind = BusEventKind::TemperatureReply,
                   .temperature = 21.5F,
                   .replyTime = 5000us,
                   .bytes = {0xAA, 8, 0x0B, 0, 0, 0xAC, 0x41, 0xAA}},
                  RegisterFormat::Uint16,
                  "T  temperature-reply  21.500  after 5.000 ms",
                  R"({"time":"T","event":"temperature-reply","temperature":21.500,)"
                  R"("reply_us":5000,"bytes":"AA 08 0B 00 00 AC 41 AA"})",
                  "T,temperature-reply,,,,,,,,21.500,5.000,AA 08 0B 00 00 AC 41 AA"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(Events, SummaryPerDeviceWithReplyTimes) {
    BusSummary summary;
    // Fills in just the kind, address and reply time. An empty address goes with the temperature
    // frames, which name no device.
    const auto add = [&](BusEventKind kind, std::optional<std::uint8_t> address,
                         std::optional<microseconds> replyTime = std::nullopt) {
        summary.add({.kind = kind, .address = address, .replyTime = replyTime});
    };
    // Address 9 replies twice, so its median is the mean of 1000 and 3000 us, 2000. Address 12
    // never replies: its text line leaves the reply times out and JSON has null, since there is
    // nothing to take a median of.
    add(BusEventKind::Request, 9);
    add(BusEventKind::Reply, 9, 1000us);
    add(BusEventKind::Request, 9);
    add(BusEventKind::Reply, 9, 3000us);
    add(BusEventKind::Request, 12);
    add(BusEventKind::Timeout, 12);
    add(BusEventKind::OtherFunction, 12);
    add(BusEventKind::TemperatureQuery, std::nullopt);
    add(BusEventKind::TemperatureReply, std::nullopt, 500us);
    // The numbers in braces are the runs without a frame, their bytes and the bytes lost. The text
    // shortens 12345 ms to 12.3 s, uses the singular for 1 and mentions frames of another function
    // only where there were some.
    EXPECT_EQ(summaryText(summary, {2, 7, 300}, 12345ms),
              "listened for 12.3 s:\n"
              "address 9: 2 requests, 2 replies, 0 time-outs, 0 errors; reply time median 2.000 "
              "ms, worst 3.000 ms\n"
              "address 12: 1 request, 0 replies, 1 time-out, 0 errors, 1 frame of another "
              "function\n"
              "temperature query: 1 request, 1 reply, 0 time-outs, 0 errors; reply time median "
              "0.500 ms, worst 0.500 ms\n"
              "7 bytes that made no frame, in 2 runs\n"
              "300 bytes lost unheard: the output fell behind the line\n");
    // JSON gives a device the same members whatever happened, zeros included, so a program need
    // not test for missing ones. The temperature queries stand outside the list of devices, as
    // they have no address.
    EXPECT_EQ(
        summaryJson(summary, {2, 7, 300}, 12345ms),
        R"({"summary":{"listened_ms":12345,"devices":[)"
        R"({"address":9,"requests":2,"replies":2,"timeouts":0,"errors":0,"other_functions":0,)"
        R"("reply_median_us":2000,"reply_worst_us":3000},)"
        R"({"address":12,"requests":1,"replies":0,"timeouts":1,"errors":0,"other_functions":1,)"
        R"("reply_median_us":null,"reply_worst_us":null}],)"
        R"("temperature_queries":{"requests":1,"replies":1,"timeouts":0,"errors":0,)"
        R"("other_functions":0,"reply_median_us":500,"reply_worst_us":500},)"
        R"("no_frame_runs":2,"no_frame_bytes":7,"lost_bytes":300}})"
        "\n");
}

}  // namespace
}  // namespace orvell::cli
