#include <gtest/gtest.h>

#include <sstream>

#include "cli/csv_writer.h"
#include "cli/frame_trace.h"
#include "cli/json_writer.h"
#include "cli/output.h"
#include "cli/progress_bar.h"
#include "cli/time_stamp.h"

namespace orvell::cli {
namespace {

using namespace std::chrono;

TEST(Csv, HeaderAndRowsHaveOneCellPerInstrumentAndEmptyCellsForNoReply) {
    EXPECT_EQ(csvHeader({3, 17, 120}), "time,address 3,address 17,address 120\n");
    EXPECT_EQ(csvRow("T", {100.25F, std::nullopt, -0.5F}), "T,100.250,,-0.500\n");
    EXPECT_EQ(csvRow("T", {std::nullopt, std::nullopt}), "T,,\n");
}

TEST(Csv, WriterFlushesTheHeaderAtOnce) {
    std::ostringstream out;
    CsvWriter writer(out, {5});
    EXPECT_EQ(out.str(), "time,address 5\n");
    writer.write("T", {std::nullopt});
    EXPECT_EQ(out.str(), "time,address 5\nT,\n");
}

struct StampCase {
    const char* name;
    sys_time<milliseconds> when;
    const char* text;
};

class TimeStamps : public testing::TestWithParam<StampCase> {};

TEST_P(TimeStamps, AreIsoInUtcWithMilliseconds) {
    EXPECT_EQ(isoTimeStamp(GetParam().when), GetParam().text);
}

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
    EXPECT_TRUE(cleared.ends_with("\r\033[K")) << cleared;
    bar.clear();
    EXPECT_EQ(err.str(), cleared) << "nothing more to clear";
}

TEST(Json, ANumberThatIsNoneIsNull) {
    JsonWriter json;
    json.beginArray().number(std::numeric_limits<float>::quiet_NaN()).endArray();
    EXPECT_EQ(json.text(), "[null]");
}

TEST(Output, AnErrorIsOneLineOrOneObject) {
    std::ostringstream text;
    std::ostringstream json;
    printError(text, "COM1: \"busy\"", false);
    printError(json, "COM1: \"busy\"", true);
    EXPECT_EQ(text.str(), "orvell-cli: COM1: \"busy\"\n");
    EXPECT_EQ(json.str(), "{\"error\":\"COM1: \\\"busy\\\"\"}\n");
}

TEST(Output, AReadingWithoutReplyShowsNoValue) {
    std::ostringstream text;
    std::ostringstream json;
    printReading(text, "T", {3, 17}, {1.5F, std::nullopt}, false);
    printReading(json, "T", {3, 17}, {1.5F, std::nullopt}, true);
    EXPECT_EQ(text.str(), "T  3=1.500  17=-\n");
    EXPECT_EQ(json.str(), R"({"time":"T","values":{"3":1.500,"17":null}})"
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
        ProgressBar bar(err, false, 10);
        bar.show(5, "x");
        bar.say("warning: w");
    }
    EXPECT_EQ(err.str(), "warning: w\n");
}

TEST(Trace, ALineIsTimeDirectionBytesAndMeaning) {
    const std::vector<std::uint8_t> request{0x05, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC5, 0x8F};
    const std::vector<std::uint8_t> refusal{0x05, 0x83, 0x02, 0xC0, 0xF1};
    EXPECT_EQ(traceLine({1234us, true, request, ""}),
              "trace  1.234 ms  sent   05 03 00 00 00 02 C5 8F");
    EXPECT_EQ(traceLine({14213us, false, refusal, "exception 2 (illegal data address)"}),
              "trace  14.213 ms  heard  05 83 02 C0 F1  exception 2 (illegal data address)");
}

// Registers of any device: one line per value, with the registers that hold it; a write on
// one line; JSON with the registers as they came and the values as shown.
TEST(Output, RegistersInTheirFormat) {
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
                          R"("format":"float","registers":[16320,0,49152,0],"values":["1.5","-2"]})"
                          "\n");

    const RegistersResult written{
        .address = 3, .first = 8, .registers = {0x00FF}, .writeFunction = 6};
    std::ostringstream line;
    printRegisters(line, written, false);
    EXPECT_EQ(line.str(),
              "address 3, holding register 8: wrote 255 by function 6, echoed and read back\n");
}

}  // namespace
}  // namespace orvell::cli
