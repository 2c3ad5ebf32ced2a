/*
 * Checks that text typed as a slave address parses to a number from 1 to 247 or to nothing, by one
 * parameterised test over a table of texts.
 */
#include "pages/operator_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
    std::string text;
    std::optional<int> address;
};

class SlaveAddressText : public ::testing::TestWithParam<Case> {};

TEST_P(SlaveAddressText, IsAnAddressOnlyFrom1To247) {
    const Case& c = GetParam();
    const auto parsed = orvell::parseSlaveAddress(c.text);
    // Stops here on a mismatch, so that parsed is not dereferenced when empty.
    ASSERT_EQ(parsed.has_value(), c.address.has_value()) << '"' << c.text << '"';
    if (c.address) {
        EXPECT_EQ(*parsed, *c.address);
    }
}

// Blanks around the number and leading zeros pass; signs, inner blanks and trailing letters do
// not. The long number exceeds 64 bits, and the last case starts with a full-width zero, which is
// not an ASCII digit.
INSTANTIATE_TEST_SUITE_P(OperatorText, SlaveAddressText,
                         ::testing::Values(Case{"1", 1}, Case{"12", 12}, Case{"247", 247},
                                           Case{" 5 ", 5}, Case{"007", 7}, Case{"", std::nullopt},
                                           Case{"   ", std::nullopt}, Case{"0", std::nullopt},
                                           Case{"248", std::nullopt}, Case{"256", std::nullopt},
                                           Case{"-5", std::nullopt}, Case{"+5", std::nullopt},
                                           Case{"12abc", std::nullopt}, Case{"abc", std::nullopt},
                                           Case{"1 2", std::nullopt},
                                           Case{"99999999999999999999", std::nullopt},
                                           Case{"０5", std::nullopt}));

}  // namespace
