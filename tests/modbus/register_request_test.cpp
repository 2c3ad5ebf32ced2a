/*
 * Checks that read and write requests are built byte for byte when their arguments are within the
 * limits, and refused with an exact message otherwise. Each table row calls checkedReadRequest or
 * checkedWriteRequest itself, so the one test body only compares the outcome with the expected
 * frame and refusal. Reads and writes are two instantiations of the same suite.
 */
#include "modbus/register_request.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "tests/modbus/case_name.h"
#include "tests/modbus/reply_bytes.h"

namespace orvell {
namespace {

using test::Bytes;
using test::withCrc;

struct Case {
    const char* name;
    // The outcome of the call under test, already made when the row is created.
    CheckedRequest checked;
    Bytes frame;          // empty: refused
    const char* refusal;  // "": built
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CheckedRequests : public testing::TestWithParam<Case> {};

// The refusal is compared on both paths, so a built request must also carry an empty one.
TEST_P(CheckedRequests, BuiltWithinTheLimitsRefusedWithTheFaultOutside) {
    const Case& c = GetParam();
    if (c.frame.empty()) {
        EXPECT_FALSE(c.checked.frame.has_value());
    } else {
        // An assertion, not an expectation: the next line dereferences the optional, which must
        // not happen when it is empty. The refusal is printed to tell why nothing was built.
        ASSERT_TRUE(c.checked.frame.has_value()) << c.checked.refusal;
        EXPECT_EQ(*c.checked.frame, c.frame);
    }
    EXPECT_EQ(c.checked.refusal, c.refusal);
}

const std::vector<std::uint16_t> kOne{0x1234};
const std::vector<std::uint16_t> kTwo{0x42C8, 0x0000};
const std::vector<std::uint16_t> kNone;
// The largest write and, below, one register more. Both bytes of every register are 0x01, which
// lets writeOf fill in the data without regard to byte order.
const std::vector<std::uint16_t> k123(123, 0x0101);
const std::vector<std::uint16_t> k124(124, 0x0101);

// The expected function 0x10 frame to address 7 for `count` registers of 0x0101. For 123 registers
// from 0x0200 it starts 07 10 02 00 00 7B F6, followed by 246 data bytes. The byte count has to
// fit one byte, so `count` may be at most 127.
Bytes writeOf(std::uint16_t first, std::size_t count) {
    Bytes bytes{0x07,
                0x10,
                static_cast<std::uint8_t>(first >> 8),
                static_cast<std::uint8_t>(first & 0xFF),
                0x00,
                static_cast<std::uint8_t>(count),
                static_cast<std::uint8_t>(2 * count)};
    bytes.insert(bytes.end(), 2 * count, 0x01);
    return withCrc(bytes);
}

using enum RegisterTable;
using enum WriteFunction;

// Both sides of each limit. The last register is first + count - 1: 65535 with one register is
// still allowed, while 65530 with seven would reach 65536. A first register of -1 or 65536 must
// appear unchanged in the message, not wrapped to 16 bits. In the largest read, 300 is sent as 01
// 2C and 125 as 7D, high byte first.
INSTANTIATE_TEST_SUITE_P(
    Reads, CheckedRequests,
    testing::Values(Case{"OneHolding", checkedReadRequest(7, Holding, 0, 1),
                         withCrc({0x07, 0x03, 0x00, 0x00, 0x00, 0x01}), ""},
                    Case{"MostInputs", checkedReadRequest(247, Input, 300, 125),
                         withCrc({0xF7, 0x04, 0x01, 0x2C, 0x00, 0x7D}), ""},
                    Case{"EndingAtTheLastRegister", checkedReadRequest(1, Holding, 65535, 1),
                         withCrc({0x01, 0x03, 0xFF, 0xFF, 0x00, 0x01}), ""},
                    Case{"NoRegisters",
                         checkedReadRequest(7, Holding, 0, 0),
                         {},
                         "0 registers: a read takes 1 to 125"},
                    Case{"OneTooMany",
                         checkedReadRequest(7, Input, 0, 126),
                         {},
                         "126 registers: a read takes 1 to 125"},
                    Case{"PastTheLastRegister",
                         checkedReadRequest(7, Holding, 65530, 7),
                         {},
                         "registers 65530 to 65536 run past 65535"},
                    Case{"FirstRegisterTooHigh",
                         checkedReadRequest(7, Holding, 65536, 1),
                         {},
                         "first register 65536 is outside 0 to 65535"},
                    Case{"NegativeFirstRegister",
                         checkedReadRequest(7, Holding, -1, 1),
                         {},
                         "first register -1 is outside 0 to 65535"},
                    Case{"AddressZero",
                         checkedReadRequest(0, Holding, 0, 1),
                         {},
                         "address 0 is outside 1 to 247"},
                    Case{"AddressTooHigh",
                         checkedReadRequest(248, Holding, 0, 1),
                         {},
                         "address 248 is outside 1 to 247"}),
    test::caseName<Case>);

// Function 0x06 carries the value right after the register number, while 0x10 puts a register
// count and a byte count in between, so one register gives two different frames. The count is
// judged by the function chosen: none is refused by both, but with different messages, and two
// only by 0x06. Address 0, the Modbus broadcast, is refused for writes as well.
INSTANTIATE_TEST_SUITE_P(
    Writes, CheckedRequests,
    testing::Values(
        Case{"OneBySingle", checkedWriteRequest(7, 2, kOne, Single),
             withCrc({0x07, 0x06, 0x00, 0x02, 0x12, 0x34}), ""},
        Case{"OneByMultiple", checkedWriteRequest(7, 2, kOne, Multiple),
             withCrc({0x07, 0x10, 0x00, 0x02, 0x00, 0x01, 0x02, 0x12, 0x34}), ""},
        Case{"FloatByMultiple", checkedWriteRequest(7, 0x0100, kTwo, Multiple),
             withCrc({0x07, 0x10, 0x01, 0x00, 0x00, 0x02, 0x04, 0x42, 0xC8, 0x00, 0x00}), ""},
        Case{"Most", checkedWriteRequest(7, 0x0200, k123, Multiple), writeOf(0x0200, 123), ""},
        Case{"TwoBySingle",
             checkedWriteRequest(7, 2, kTwo, Single),
             {},
             "2 registers: function 0x06 writes one"},
        Case{"NoneBySingle",
             checkedWriteRequest(7, 2, kNone, Single),
             {},
             "0 registers: function 0x06 writes one"},
        Case{"NoneByMultiple",
             checkedWriteRequest(7, 2, kNone, Multiple),
             {},
             "0 registers: a write takes 1 to 123"},
        Case{"OneTooMany",
             checkedWriteRequest(7, 2, k124, Multiple),
             {},
             "124 registers: a write takes 1 to 123"},
        Case{"FloatOverTheLastRegister",
             checkedWriteRequest(7, 65535, kTwo, Multiple),
             {},
             "registers 65535 to 65536 run past 65535"},
        Case{"AddressOfBroadcast",
             checkedWriteRequest(0, 2, kOne, Single),
             {},
             "address 0 is outside 1 to 247"}),
    test::caseName<Case>);

}  // namespace
}  // namespace orvell
