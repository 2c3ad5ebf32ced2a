/*
 * Checks the conversion between Modbus registers and text in both directions, and the names of the
 * register formats. A table of register and text pairs is run through registersAsText and then
 * registersFromText, so one row pins both the shown form and what typing it gives. A second table
 * holds texts that must be refused, each with its exact fault message. The remaining tests cover
 * what a single pair cannot: several values at once, floats that can be shown but not typed, and
 * register counts that do not fit the format.
 */
#include "modbus/register_format.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "tests/modbus/case_name.h"

namespace orvell {
namespace {

using Registers = std::vector<std::uint16_t>;
using enum RegisterFormat;

// A value both ways: its registers show as `text`, and `text` typed gives the
// registers. The registers were worked out by hand from the IEEE 754 single
// format and two's complement.
struct BothWays {
    const char* name;
    RegisterFormat format;
    // In the order they stand in the instrument: a plain 32-bit format has the high word first, a
    // swapped one the low word first. 0x12345678 is {0x1234, 0x5678} as Uint32 and {0x5678,
    // 0x1234} as Uint32Swapped, and both show as 305419896.
    Registers registers;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of the struct's raw bytes.
void PrintTo(const BothWays& c, std::ostream* os) {
    *os << c.name;
}

class RegisterValue : public testing::TestWithParam<BothWays> {};

// The typed half starts from the table's text, not from the text just shown, so a fault in one
// direction cannot hide a matching fault in the other.
TEST_P(RegisterValue, ShownAsTextAndTypedBack) {
    const BothWays& c = GetParam();
    const RegisterTexts shown = registersAsText(c.registers, c.format);
    // An empty fault means success, in both result types.
    EXPECT_EQ(shown.fault, "");
    EXPECT_EQ(shown.texts, std::vector<std::string>{c.text});
    const TypedRegisters typed = registersFromText(c.text, c.format);
    EXPECT_EQ(typed.fault, "");
    EXPECT_EQ(typed.registers, c.registers);
}

// The rows sit on the edges of each format. Two worked by hand: 0x42C8 0x0000 has exponent 133 -
// 127 = 6 and significand 1.5625, and 1.5625 * 64 = 100; 0xBFC0 has the sign bit set, exponent 0
// and significand 1.5, so -1.5. The float texts are short ones that still read back to the same
// bits, such as "0.1" for 0x3DCCCCCD, and negative zero keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Formats, RegisterValue,
    testing::Values(BothWays{"Uint16Zero", Uint16, {0x0000}, "0"},
                    BothWays{"Uint16Highest", Uint16, {0xFFFF}, "65535"},
                    BothWays{"Int16MinusOne", Int16, {0xFFFF}, "-1"},
                    BothWays{"Int16Lowest", Int16, {0x8000}, "-32768"},
                    BothWays{"Int16Highest", Int16, {0x7FFF}, "32767"},
                    BothWays{"Hex", Hex16, {0x42C8}, "0x42C8"},
                    BothWays{"HexLeadingZeros", Hex16, {0x000A}, "0x000A"},
                    BothWays{"FloatHundred", Float32, {0x42C8, 0x0000}, "100"},
                    BothWays{"FloatHundredSwapped", Float32Swapped, {0x0000, 0x42C8}, "100"},
                    BothWays{"FloatNegative", Float32, {0xBFC0, 0x0000}, "-1.5"},
                    BothWays{"FloatFraction", Float32, {0x3F9D, 0xF3B6}, "1.234"},
                    BothWays{"FloatFractionSwapped", Float32Swapped, {0xF3B6, 0x3F9D}, "1.234"},
                    BothWays{"FloatTenthRoundedUp", Float32, {0x3DCC, 0xCCCD}, "0.1"},
                    BothWays{"FloatNegativeZero", Float32, {0x8000, 0x0000}, "-0"},
                    BothWays{"FloatSmallestDenormal", Float32, {0x0000, 0x0001}, "1e-45"},
                    BothWays{"FloatLargest", Float32, {0x7F7F, 0xFFFF}, "3.4028235e+38"},
                    BothWays{"Uint32", Uint32, {0x1234, 0x5678}, "305419896"},
                    BothWays{"Uint32Swapped", Uint32Swapped, {0x5678, 0x1234}, "305419896"},
                    BothWays{"Uint32Highest", Uint32, {0xFFFF, 0xFFFF}, "4294967295"},
                    BothWays{"Int32MinusTwo", Int32, {0xFFFF, 0xFFFE}, "-2"},
                    BothWays{"Int32MinusTwoSwapped", Int32Swapped, {0xFFFE, 0xFFFF}, "-2"},
                    BothWays{"Int32Lowest", Int32, {0x8000, 0x0000}, "-2147483648"},
                    BothWays{"Int32Highest", Int32, {0x7FFF, 0xFFFF}, "2147483647"}),
    test::caseName<BothWays>);

TEST(RegisterText, SeveralValuesOneTextEach) {
    const Registers registers{0x42C8, 0x0000, 0xBFC0, 0x0000};
    EXPECT_EQ(registersAsText(registers, Float32).texts, (std::vector<std::string>{"100", "-1.5"}));
    // The same four registers give four texts here and two above, because a 16-bit format takes
    // one register for each value.
    EXPECT_EQ(registersAsText(registers, Hex16).texts,
              (std::vector<std::string>{"0x42C8", "0x0000", "0xBFC0", "0x0000"}));
}

// Whatever two registers hold shows as some text: not-a-number and infinity too.
TEST(RegisterText, FloatsThatAreNoNumbers) {
    // These stand outside the two-way table because they go one way only: "nan" and "-inf" are
    // refused when typed.
    EXPECT_EQ(registersAsText(Registers{0x7FC0, 0x0000}, Float32).texts.at(0), "nan");
    EXPECT_EQ(registersAsText(Registers{0xFF80, 0x0000}, Float32).texts.at(0), "-inf");
}

// A leftover register voids the whole conversion: the first two registers here would make 100, yet
// no text is returned.
TEST(RegisterText, ThirtyTwoBitFormatRefusesAnOddCount) {
    const RegisterTexts shown = registersAsText(Registers{0x42C8, 0x0000, 0x0001}, Float32);
    EXPECT_TRUE(shown.texts.empty());
    EXPECT_EQ(shown.fault, "3 registers: float takes two for each value");
    // One register checks the singular wording, and that the fault gives the swapped format's own
    // name.
    EXPECT_EQ(registersAsText(Registers{0x0001}, Int32Swapped).fault,
              "1 register: int32-swapped takes two for each value");
}

// A text that cannot be turned into registers of the format, with the whole message expected,
// quotes around the typed text included.
struct Refusal {
    const char* name;
    RegisterFormat format;
    const char* text;
    const char* fault;
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class TypedValueRefused : public testing::TestWithParam<Refusal> {};

TEST_P(TypedValueRefused, NamesTheFault) {
    const Refusal& c = GetParam();
    const TypedRegisters typed = registersFromText(c.text, c.format);
    // A refusal leaves no registers behind, so a partly converted value cannot be taken for a
    // result.
    EXPECT_TRUE(typed.registers.empty());
    EXPECT_EQ(typed.fault, c.fault);
}

// Malformed text and text out of range get different messages. 99999999999999999999 does not fit
// even 64 bits, yet must be reported as outside the int32 range, not as no whole number. For
// floats, 1e39 lies above the largest value, about 3.4e38, and 1e-50 below the smallest denormal,
// about 1e-45; the latter is refused rather than turned into zero.
INSTANTIATE_TEST_SUITE_P(
    Faults, TypedValueRefused,
    testing::Values(
        Refusal{"Uint16TooHigh", Uint16, "65536", "\"65536\" is outside 0 to 65535 (uint16)"},
        Refusal{"Uint16Negative", Uint16, "-1", "\"-1\" is outside 0 to 65535 (uint16)"},
        Refusal{"Int16TooLow", Int16, "-32769", "\"-32769\" is outside -32768 to 32767 (int16)"},
        Refusal{"Uint32TooHigh", Uint32Swapped, "4294967296",
                "\"4294967296\" is outside 0 to 4294967295 (uint32-swapped)"},
        Refusal{"BeyondAnyInteger", Int32, "99999999999999999999",
                "\"99999999999999999999\" is outside -2147483648 to 2147483647 (int32)"},
        Refusal{"IntegerWithFraction", Uint16, "1.5", "\"1.5\" is not a whole number"},
        Refusal{"IntegerWithSign", Int16, "+5", "\"+5\" is not a whole number"},
        Refusal{"IntegerEmpty", Uint16, "", "\"\" is not a whole number"},
        Refusal{"HexFiveDigits", Hex16, "0x12345",
                "\"0x12345\" is not a hex number of 1 to 4 digits"},
        Refusal{"HexNoDigits", Hex16, "0x", "\"0x\" is not a hex number of 1 to 4 digits"},
        Refusal{"HexNotHex", Hex16, "12G4", "\"12G4\" is not a hex number of 1 to 4 digits"},
        Refusal{"HexNegative", Hex16, "-1", "\"-1\" is not a hex number of 1 to 4 digits"},
        Refusal{"FloatWord", Float32, "abc", "\"abc\" is not a number"},
        Refusal{"FloatTrailingText", Float32, "1.5V", "\"1.5V\" is not a number"},
        Refusal{"FloatTwoPoints", Float32, "1.2.3", "\"1.2.3\" is not a number"},
        Refusal{"FloatEmpty", Float32Swapped, "", "\"\" is not a number"},
        Refusal{"FloatNotANumber", Float32, "nan", "\"nan\" is not a finite number"},
        Refusal{"FloatInfinite", Float32, "-inf", "\"-inf\" is not a finite number"},
        Refusal{"FloatTooLarge", Float32, "1e39", "\"1e39\" is beyond the float range"},
        Refusal{"FloatTooSmall", Float32, "1e-50", "\"1e-50\" is beyond the float range"}),
    test::caseName<Refusal>);

TEST(RegisterFormatNames, EachNameReadsBackToItsFormat) {
    // The formats are listed by hand, so a new one has to be added here and to the expected list
    // of names below.
    for (const RegisterFormat format : {Uint16, Int16, Hex16, Float32, Uint32, Int32,
                                        Float32Swapped, Uint32Swapped, Int32Swapped}) {
        EXPECT_EQ(registerFormatNamed(registerFormatName(format)), format);
    }
    // An unknown name gives no format rather than a default one.
    EXPECT_EQ(registerFormatNamed("f32"), std::nullopt);
    EXPECT_EQ(registerFormatNames(),
              "uint16, int16, hex, float, uint32, int32, float-swapped, uint32-swapped, "
              "int32-swapped");
}

}  // namespace
}  // namespace orvell
