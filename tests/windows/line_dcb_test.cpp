/*
 * Checks the two conversions between a LineSettings record and the Windows DCB, on blocks built in
 * memory, so no port is opened. Going one way, a record laid over an existing block either changes
 * the line fields alone or yields no block. Going the other, a block is read back into a record.
 */
#include "serial/line_dcb.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "tests/modbus/case_name.h"

namespace orvell {
namespace {

// A block as a port might report it: flow control and the special characters
// the tool never sets are there to be kept.
DCB portBlock() {
    // Zeroing leaves fParity at FALSE, so the odd and even cases pass only if the conversion sets
    // that flag itself.
    DCB line{};
    line.DCBlength = sizeof line;
    line.BaudRate = 9600;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    line.fOutxCtsFlow = TRUE;
    line.fDtrControl = DTR_CONTROL_HANDSHAKE;
    line.XonChar = 0x11;
    line.XoffChar = 0x13;
    line.EvtChar = 0x7E;
    return line;
}

struct RecordCase {
    const char* name;
    LineSettings settings;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RecordCase.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class DcbFromSettings : public testing::TestWithParam<RecordCase> {};

TEST_P(DcbFromSettings, PutsInTheFourFieldsOrRefusesTheRecord) {
    const RecordCase& c = GetParam();
    const DCB before = portBlock();
    const std::optional<DCB> line = dcbFromSettings(before, c.settings);
    // An ASSERT, because the checks further down dereference the optional.
    ASSERT_EQ(line.has_value(), c.accepted);
    if (!c.accepted) {
        return;
    }
    EXPECT_EQ(line->BaudRate, c.settings.baudRate);
    EXPECT_EQ(line->ByteSize, c.settings.byteSize);
    EXPECT_EQ(line->Parity, c.settings.parity);
    EXPECT_EQ(line->StopBits, c.settings.stopBits);
    EXPECT_EQ(line->fParity != FALSE, c.settings.parity != NOPARITY);
    // The rest of the block stays as the port reported it.
    EXPECT_EQ(line->fOutxCtsFlow, before.fOutxCtsFlow);
    EXPECT_EQ(line->fDtrControl, before.fDtrControl);
    EXPECT_EQ(line->XonChar, before.XonChar);
    EXPECT_EQ(line->XoffChar, before.XoffChar);
    EXPECT_EQ(line->EvtChar, before.EvtChar);
    EXPECT_EQ(settingsFromDcb(*line).baudRate, c.settings.baudRate);
}

// Parity and stop bits use the DCB's own numbering: {19200, 8, 2, 2} is even parity with two stop
// bits, as stop bits 1 would mean one and a half. Sizes 4 and 9 lie just outside the accepted 5 to
// 8.
INSTANTIATE_TEST_SUITE_P(
    Records, DcbFromSettings,
    testing::Values(RecordCase{"Plain9600", {9600, 8, 0, 0}, true},
                    RecordCase{"Odd115200", {115200, 8, 1, 0}, true},
                    RecordCase{"EvenTwoStopBits", {19200, 8, 2, 2}, true},
                    // Windows takes baud rates that termios has no constant for.
                    RecordCase{"Baud14400", {14400, 8, 0, 0}, true},
                    RecordCase{"FiveBitBytes", {1200, 5, 0, 0}, true},
                    RecordCase{"BaudZero", {0, 8, 0, 0}, false},
                    RecordCase{"FourBitBytes", {9600, 4, 0, 0}, false},
                    RecordCase{"NineBitBytes", {9600, 9, 0, 0}, false},
                    RecordCase{"MarkParity", {9600, 8, MARKPARITY, 0}, false},
                    RecordCase{"OneAndAHalfStopBits", {9600, 8, 0, ONE5STOPBITS}, false}),
    test::caseName<RecordCase>);

TEST(SettingsFromDcb, ReadsTheFourFieldsInTheRecordsNumbering) {
    // Each field set below differs from portBlock(), so a value left over from there cannot pass.
    DCB line = portBlock();
    line.BaudRate = 57600;
    line.ByteSize = 7;
    line.Parity = EVENPARITY;
    line.StopBits = TWOSTOPBITS;
    const LineSettings settings = settingsFromDcb(line);
    EXPECT_EQ(settings.baudRate, 57600U);
    EXPECT_EQ(settings.byteSize, 7);
    EXPECT_EQ(settings.parity, 2);
    EXPECT_EQ(settings.stopBits, 2);
}

}  // namespace
}  // namespace orvell
