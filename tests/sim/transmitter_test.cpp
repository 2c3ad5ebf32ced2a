#include "sim/transmitter.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "tests/sim/frames.h"

namespace orvell::sim {

void PrintTo(const Transmitter& t, std::ostream* os) {
    *os << "address " << int{t.address} << ", parity " << t.parity_code << ", baud " << t.baud_code;
}

namespace {

using test::with_crc;

// Transmitter 5 at the factory settings; its primary value reads 100.0 (42 C8 00 00) and its
// temperature 21.5 (41 AC 00 00).
Transmitter transmitter_5() {
    Transmitter transmitter;
    transmitter.address = 5;
    transmitter.temperature = 21.5F;
    return transmitter;
}

constexpr float kPrimary = 100.0F;

struct Case {
    const char* name;
    Bytes request;
    std::optional<Bytes> reply;
    // What the request changes in the transmitter; nothing when left empty.
    std::function<void(Transmitter&)> change;
};

class TransmitterAnswers : public testing::TestWithParam<Case> {};

TEST_P(TransmitterAnswers, RepliesAndStores) {
    const Case& c = GetParam();
    Transmitter transmitter = transmitter_5();
    Transmitter expected = transmitter_5();
    if (c.change) {
        c.change(expected);
    }
    EXPECT_EQ(respond(transmitter, c.request, kPrimary), c.reply);
    EXPECT_EQ(transmitter, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TransmitterAnswers,
                         testing::Values(Case{"ReadsTheWholeMap",
                                              with_crc({5, 0x03, 0, 0, 0, 5}),
                                              with_crc({5, 0x03, 10, 0x42, 0xC8, 0, 0, 0, 0, 0, 5,
                                                        0, 3}),
                                              {}},
                                         Case{"ReadsCommParams",
                                              with_crc({5, 0x03, 0, 2, 0, 3}),
                                              with_crc({5, 0x03, 6, 0, 0, 0, 5, 0, 3}),
                                              {}},
                                         Case{"ReadsThePrimaryValueHighHalfFirst",
                                              with_crc({5, 0x03, 0, 0, 0, 2}),
                                              with_crc({5, 0x03, 4, 0x42, 0xC8, 0, 0}),
                                              {}},
                                         Case{"ReadsTheLastRegisterAlone",
                                              with_crc({5, 0x03, 0, 4, 0, 1}),
                                              with_crc({5, 0x03, 2, 0, 3}),
                                              {}},
                                         Case{"ReadPastTheMapIsAnIllegalAddress",
                                              with_crc({5, 0x03, 0, 5, 0, 1}),
                                              with_crc({5, 0x83, 0x02}),
                                              {}},
                                         Case{"ReadRunningOffTheMapIsAnIllegalAddress",
                                              with_crc({5, 0x03, 0, 3, 0, 3}),
                                              with_crc({5, 0x83, 0x02}),
                                              {}},
                                         Case{"ReadOfNoRegisterIsABadQuantity",
                                              with_crc({5, 0x03, 0, 0, 0, 0}),
                                              with_crc({5, 0x83, 0x03}),
                                              {}},
                                         Case{"ReadOfTooManyRegistersIsABadQuantity",
                                              with_crc({5, 0x03, 0, 0, 0, 126}),
                                              with_crc({5, 0x83, 0x03}),
                                              {}},
                                         Case{"WritesCommParamsAndEchoes",
                                              with_crc({5, 0x10, 0, 2, 0, 3, 6, 0, 2, 0, 5, 0, 4}),
                                              with_crc({5, 0x10, 0, 2, 0, 3}),
                                              [](Transmitter& changed) {
                                                  changed.parity_code = 2;
                                                  changed.baud_code = 4;
                                              }},
                                         Case{"NewAddressAnswersFromTheNewAddress",
                                              with_crc({5, 0x10, 0, 3, 0, 1, 2, 0, 12}),
                                              with_crc({12, 0x10, 0, 3, 0, 1}),
                                              [](Transmitter& changed) { changed.address = 12; }},
                                         Case{
                                             "AddressWithinAFullWriteMovesToo",
                                             with_crc({5, 0x10, 0, 2, 0, 3, 6, 0, 1, 0, 247, 0, 0}),
                                             with_crc({247, 0x10, 0, 2, 0, 3}),
                                             [](Transmitter& changed) {
                                                 changed.parity_code = 1;
                                                 changed.address = 247;
                                                 changed.baud_code = 0;
                                             }},
                                         Case{"ThePrimaryValueIsReadOnly",
                                              with_crc({5, 0x10, 0, 0, 0, 2, 4, 0x42, 0, 0, 0}),
                                              with_crc({5, 0x90, 0x02}),
                                              {}},
                                         Case{"WritePastTheMapIsAnIllegalAddress",
                                              with_crc({5, 0x10, 0, 4, 0, 2, 4, 0, 3, 0, 0}),
                                              with_crc({5, 0x90, 0x02}),
                                              {}},
                                         Case{"ParityAboveTwoIsRefused",
                                              with_crc({5, 0x10, 0, 2, 0, 1, 2, 0, 3}),
                                              with_crc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"AddressZeroIsRefused",
                                              with_crc({5, 0x10, 0, 3, 0, 1, 2, 0, 0}),
                                              with_crc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"Address248IsRefused",
                                              with_crc({5, 0x10, 0, 3, 0, 1, 2, 0, 248}),
                                              with_crc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"AddressIsCheckedInAllSixteenBits",
                                              with_crc({5, 0x10, 0, 3, 0, 1, 2, 1, 5}),
                                              with_crc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"BaudCodeAboveSixIsRefused",
                                              with_crc({5, 0x10, 0, 4, 0, 1, 2, 0, 7}),
                                              with_crc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"ARefusedValueStoresNoneOfTheOthers",
                                              with_crc({5, 0x10, 0, 2, 0, 3, 6, 0, 2, 0, 9, 0, 9}),
                                              with_crc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"ByteCountMustBeTwiceTheQuantity",
                                              with_crc({5, 0x10, 0, 2, 0, 2, 2, 0, 1}),
                                              with_crc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"WriteOfNoRegisterIsABadQuantity",
                                              with_crc({5, 0x10, 0, 2, 0, 0, 0}),
                                              with_crc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"OtherFunctionsAreIllegal",
                                              with_crc({5, 0x06, 0, 2, 0, 1}),
                                              with_crc({5, 0x86, 0x01}),
                                              {}},
                                         Case{"TemperatureQuery",
                                              Bytes{0xAA, 0x04, 0x0B, 0xAA},
                                              Bytes{0xAA, 0x08, 0x0B, 0x00, 0x00, 0xAC, 0x41, 0xAA},
                                              {}},
                                         Case{"AnotherAddressGetsNothing",
                                              with_crc({9, 0x03, 0, 0, 0, 2}),
                                              std::nullopt,
                                              {}},
                                         Case{"AWrongCrcGetsNothing",
                                              Bytes{5, 0x03, 0, 0, 0, 2, 0xC4, 0x0B},
                                              std::nullopt,
                                              {}},
                                         Case{"AWriteWithAWrongCrcStoresNothing",
                                              Bytes{5, 0x10, 0, 3, 0, 1, 2, 0, 12, 0, 0},
                                              std::nullopt,
                                              {}},
                                         Case{"AReadOfTheWrongLengthGetsNothing",
                                              with_crc({5, 0x03, 0, 0, 0, 2, 0}),
                                              std::nullopt,
                                              {}},
                                         Case{"AWriteShorterThanItsByteCountGetsNothing",
                                              with_crc({5, 0x10, 0, 2, 0, 1, 2, 0}),
                                              std::nullopt,
                                              {}},
                                         Case{"TooShortForAFrameGetsNothing",
                                              Bytes{5, 0x03, 0xFF},
                                              std::nullopt,
                                              {}},
                                         Case{"AnotherAaFrameGetsNothing",
                                              Bytes{0xAA, 0x04, 0x0C, 0xAA},
                                              std::nullopt,
                                              {}}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(TransmitterCrc, MatchesTheKnownSearchProbe) {
    // The probe to address 1 of a bus search carries C4 0B.
    EXPECT_EQ(with_crc({1, 0x03, 0, 0, 0, 2}), (Bytes{1, 0x03, 0, 0, 0, 2, 0xC4, 0x0B}));
    EXPECT_TRUE(crc_matches(Bytes{1, 0x03, 0, 2, 0, 3, 0xA4, 0x0B}));
    EXPECT_FALSE(crc_matches(Bytes{1, 0x03, 0, 2, 0, 3, 0x0B, 0xA4}));
}

}  // namespace
}  // namespace orvell::sim
