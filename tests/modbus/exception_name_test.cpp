/*
 * Checks the text given for a Modbus exception code: a fixed name for known codes, the number
 * itself for others.
 */
#include "modbus/exception_name.h"

#include <gtest/gtest.h>

namespace orvell {
namespace {

TEST(ExceptionName, NamesEachCodeTheStandardGives) {
    EXPECT_EQ(exceptionName(kIllegalFunction), "illegal function");
    EXPECT_EQ(exceptionName(kIllegalDataAddress), "illegal data address");
    EXPECT_EQ(exceptionName(kIllegalDataValue), "illegal data value");
    EXPECT_EQ(exceptionName(kServerDeviceFailure), "server device failure");
    EXPECT_EQ(exceptionName(0x06), "server device busy");
    EXPECT_EQ(exceptionName(0x08), "memory parity error");
    EXPECT_EQ(exceptionName(0x0B), "gateway target device failed to respond");
}

// The fallback prints two upper-case hex digits. 0x07 lies between named codes and 0x0C just after
// the last one tested, so gaps and ends are both covered.
TEST(ExceptionName, GivesTheNumberOfACodeWithoutAName) {
    EXPECT_EQ(exceptionName(0x00), "exception 0x00");
    EXPECT_EQ(exceptionName(0x07), "exception 0x07");
    EXPECT_EQ(exceptionName(0x0C), "exception 0x0C");
    EXPECT_EQ(exceptionName(0xFF), "exception 0xFF");
}

}  // namespace
}  // namespace orvell
