/*
 * Pins down the bytes of outgoing requests and the decoding of measured values. The CRC comes
 * first, since the Modbus frames end in it: crc16 is held against a known value and against a slow
 * bit-by-bit loop kept here. The request builders then go through one parameterized test, a table
 * row per request with its expected bytes. The float decoders come last and get the same number in
 * both byte orders.
 */
#include "modbus/frames.h"

#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <string_view>

#include "modbus/crc.h"
#include "tests/modbus/case_name.h"
#include "tests/modbus/reply_bytes.h"

namespace orvell {
namespace {

using test::Bytes;

// The textbook loop: eight shifts per byte.
std::uint16_t bitwiseCrc(const std::uint8_t* data, std::size_t count) {
    // The register starts as all ones. 0xA001 is the polynomial 0x8005 with its bits reversed,
    // because each byte enters least significant bit first.
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001U)
                                  : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

TEST(Crc16, CheckValue) {
    constexpr std::string_view text = "123456789";
    EXPECT_EQ(crc16(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0x4B37);
}

// A count of zero must return the start value without reading through the null pointer.
TEST(Crc16, EmptyRunIsInitialValue) {
    EXPECT_EQ(crc16(nullptr, 0), 0xFFFF);
}

TEST(Crc16, AgreesWithBitwiseLoop) {
    std::array<std::uint8_t, 300> data{};
    // The fixed seed gives the same 300 bytes on every run, so a failing length can be reproduced.
    // The unsigned product wraps modulo 2^32, and bits 16 to 23 are taken because the lowest bits
    // of such a generator repeat after short cycles.
    std::uint32_t seed = 12345;
    for (auto& byte : data) {
        seed = seed * 1103515245U + 12345U;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    for (std::size_t count = 0; count <= data.size(); ++count) {
        ASSERT_EQ(crc16(data.data(), count), bitwiseCrc(data.data(), count)) << count;
    }
    // From the start value 0xFFFF, the 256 byte values lead to 256 different low bytes after the
    // first xor, so each possible one-byte step is compared.
    for (unsigned value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        ASSERT_EQ(crc16(&byte, 1), bitwiseCrc(&byte, 1)) << value;
    }
}

struct BuiltFrame {
    const char* name;
    Frame built;
    Bytes expected;
};

void PrintTo(const BuiltFrame& c, std::ostream* os) {
    *os << c.name;
}

class FrameBuilders : public testing::TestWithParam<BuiltFrame> {};

TEST_P(FrameBuilders, ByteForByte) {
    EXPECT_EQ(GetParam().built, GetParam().expected);
}

const std::array<std::uint16_t, 1> kNewAddress{5};
const std::array<std::uint16_t, 3> kCommParams{2, 12, 6};

// Register numbers, counts and values go high byte first, the CRC low byte first: register 0x1234
// is sent as 12 34, while C4 0B at the end of the first frame is the CRC 0x0BC4.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameBuilders,
    testing::Values(BuiltFrame{"SearchProbeOfAddress1",
                               readRequest(1, 0x0000, 2),
                               {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}},
                    BuiltFrame{"ReadCommParams",
                               readRequest(1, 0x0002, 3),
                               {0x01, 0x03, 0x00, 0x02, 0x00, 0x03, 0xA4, 0x0B}},
                    BuiltFrame{"WriteOneRegister",
                               writeRequest(1, 0x0003, kNewAddress),
                               {0x01, 0x10, 0x00, 0x03, 0x00, 0x01, 0x02, 0x00, 0x05, 0x66, 0x60}},
                    BuiltFrame{"WriteThreeRegisters", writeRequest(0x0C, 0x0002, kCommParams),
                               test::withCrc({0x0C, 0x10, 0x00, 0x02, 0x00, 0x03, 0x06, 0x00, 0x02,
                                              0x00, 0x0C, 0x00, 0x06})},
                    BuiltFrame{"RegisterAboveByteRange", readRequest(0xF7, 0x1234, 0x007D),
                               test::withCrc({0xF7, 0x03, 0x12, 0x34, 0x00, 0x7D})},
                    BuiltFrame{"ReadInputRegisters",
                               readRequest(1, 0x0000, 10, RegisterTable::Input),
                               {0x01, 0x04, 0x00, 0x00, 0x00, 0x0A, 0x70, 0x0D}},
                    BuiltFrame{"WriteSingleRegister",
                               writeSingleRequest(1, 0x0001, 0x0003),
                               {0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0B}},
                    BuiltFrame{"PrimaryValueRequest", primaryValueRequest(9),
                               test::withCrc({0x09, 0x03, 0x00, 0x00, 0x00, 0x02})},
                    BuiltFrame{"CompensationTemperatureQuery",
                               compensationTemperatureQuery(),
                               {0xAA, 0x04, 0x0B, 0xAA}}),
    test::caseName<BuiltFrame>);

// Nine bytes are fixed: address, function, two for the register, two for the count, the byte count
// and two for the CRC. One register gives 9 + 2 = 11, three give 9 + 6 = 15.
TEST(FrameBuilders, WriteRequestLengthIsNinePlusTwoPerRegister) {
    EXPECT_EQ(writeRequest(1, 2, kNewAddress).size(), 11U);
    EXPECT_EQ(writeRequest(1, 2, kCommParams).size(), 15U);
}

struct FloatCase {
    std::array<std::uint8_t, 4> registerData;  // most significant byte first
    float value;
};

class FloatDecoding : public testing::TestWithParam<FloatCase> {};

TEST_P(FloatDecoding, RegisterDataIsBigEndianAndAaDataLittleEndian) {
    const auto& [data, value] = GetParam();
    // 42 C8 00 00 goes to registerFloat as it stands and to aaFloat as 00 00 C8 42; both must give
    // exactly 100.0.
    const std::array<std::uint8_t, 4> reversed{data[3], data[2], data[1], data[0]};
    EXPECT_EQ(registerFloat(data), value);
    EXPECT_EQ(aaFloat(reversed), value);
}

INSTANTIATE_TEST_SUITE_P(Floats, FloatDecoding,
                         testing::Values(FloatCase{{0x42, 0xC8, 0x00, 0x00}, 100.0F},
                                         FloatCase{{0x41, 0xCC, 0x00, 0x00}, 25.5F},
                                         FloatCase{{0xBF, 0xC0, 0x00, 0x00}, -1.5F},
                                         FloatCase{{0x3F, 0x9D, 0xF3, 0xB6}, 1.234F}));

}  // namespace
}  // namespace orvell
