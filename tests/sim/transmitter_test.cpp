/*
 * Checks how one transmitter answers request bytes, without a bus, a terminal or any waiting:
 * respond gets a Transmitter, a frame and the primary value, and returns the reply or nothing. The
 * tests are mostly tables whose rows hold a request and the exact reply, and for writes the state
 * that must be left behind. A transmitter may change while it answers, so each case starts with a
 * fresh one. Variants cover the echo of an address change, identification and a device without the
 * temperature query.
 */
#include "sim/transmitter.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "sim/faulty_response.h"
#include "tests/sim/frames.h"

namespace orvell::sim {

// Makes failed comparisons readable. The test library finds it through the namespace of
// Transmitter, so it has to stay outside the unnamed namespace below. The address is turned into
// an int because a byte would be printed as a character.
void PrintTo(const Transmitter& t, std::ostream* os) {
    *os << "address " << int{t.address} << ", parity " << t.parityCode << ", baud " << t.baudCode;
}

namespace {

using test::withCrc;

// Transmitter 5 at the factory settings; its primary value reads 100.0 (42 C8 00 00) and its
// temperature 21.5 (41 AC 00 00).
Transmitter transmitter5() {
    // Parity and baud rate keep their defaults, which the tables read back as codes 0 and 3.
    Transmitter transmitter;
    transmitter.address = 5;
    transmitter.temperature = 21.5F;
    return transmitter;
}

// The primary value is handed to respond with each request and is not part of the transmitter's
// state, so the comparison of states does not cover it.
constexpr float kPrimary = 100.0F;

// An empty reply means silence, which is something else than an exception: a refused request still
// gets a frame.
struct Case {
    const char* name;
    Bytes request;
    std::optional<Bytes> reply;
    // What the request changes in the transmitter; nothing when left empty.
    std::function<void(Transmitter&)> change;
};

// An exception reply carries the function plus 0x80 and a code: 1 for an unknown function, 2 for
// registers off the map or read-only, 3 for a bad quantity, length or value. A write, function
// 0x10, is thus refused with 0x90. Frames for another address, with a wrong CRC or of a length
// that does not fit get no reply at all.
class TransmitterAnswers : public testing::TestWithParam<Case> {};

TEST_P(TransmitterAnswers, RepliesAndStores) {
    const Case& c = GetParam();
    Transmitter transmitter = transmitter5();
    // Starts out equal to the transmitter under test, and then takes the change that the row
    // describes.
    Transmitter expected = transmitter5();
    // Calling an empty function object would throw, so rows without a change skip this step and
    // expect the state untouched.
    if (c.change) {
        c.change(expected);
    }
    EXPECT_EQ(respond(transmitter, c.request, kPrimary), c.reply);
    // Has to follow the call above, which may alter the transmitter. Comparing the whole state
    // shows that refused writes stored nothing and that accepted ones touched no other field.
    EXPECT_EQ(transmitter, expected);
}

// The map has five registers: 0 and 1 hold the primary value, 2 the parity code, 3 the address and
// 4 the baud code. Three registers from 3 would need register 5 and are refused as a whole.
// Written values are checked in full before one is stored: parity 2 followed by baud code 9 leaves
// the parity as it was. The address 0x0105 is refused although its low byte alone, 5, would do. In
// the temperature reply 21.5 comes low byte first, 00 00 AC 41, unlike the registers.
INSTANTIATE_TEST_SUITE_P(Table, TransmitterAnswers,
                         testing::Values(Case{"ReadsTheWholeMap",
                                              withCrc({5, 0x03, 0, 0, 0, 5}),
                                              withCrc({5, 0x03, 10, 0x42, 0xC8, 0, 0, 0, 0, 0, 5, 0,
                                                       3}),
                                              {}},
                                         Case{"ReadsCommParams",
                                              withCrc({5, 0x03, 0, 2, 0, 3}),
                                              withCrc({5, 0x03, 6, 0, 0, 0, 5, 0, 3}),
                                              {}},
                                         Case{"ReadsThePrimaryValueHighHalfFirst",
                                              withCrc({5, 0x03, 0, 0, 0, 2}),
                                              withCrc({5, 0x03, 4, 0x42, 0xC8, 0, 0}),
                                              {}},
                                         Case{"ReadsTheLastRegisterAlone",
                                              withCrc({5, 0x03, 0, 4, 0, 1}),
                                              withCrc({5, 0x03, 2, 0, 3}),
                                              {}},
                                         Case{"ReadPastTheMapIsAnIllegalAddress",
                                              withCrc({5, 0x03, 0, 5, 0, 1}),
                                              withCrc({5, 0x83, 0x02}),
                                              {}},
                                         Case{"ReadRunningOffTheMapIsAnIllegalAddress",
                                              withCrc({5, 0x03, 0, 3, 0, 3}),
                                              withCrc({5, 0x83, 0x02}),
                                              {}},
                                         Case{"ReadOfNoRegisterIsABadQuantity",
                                              withCrc({5, 0x03, 0, 0, 0, 0}),
                                              withCrc({5, 0x83, 0x03}),
                                              {}},
                                         Case{"ReadOfTooManyRegistersIsABadQuantity",
                                              withCrc({5, 0x03, 0, 0, 0, 126}),
                                              withCrc({5, 0x83, 0x03}),
                                              {}},
                                         Case{"WritesCommParamsAndEchoes",
                                              withCrc({5, 0x10, 0, 2, 0, 3, 6, 0, 2, 0, 5, 0, 4}),
                                              withCrc({5, 0x10, 0, 2, 0, 3}),
                                              [](Transmitter& changed) {
                                                  // The request also writes address 5, which the
                                                  // transmitter has already, so two fields change and
                                                  // the echo still comes from 5.
                                                  changed.parityCode = 2;
                                                  changed.baudCode = 4;
                                              }},
                                         Case{"NewAddressAnswersFromTheNewAddress",
                                              withCrc({5, 0x10, 0, 3, 0, 1, 2, 0, 12}),
                                              withCrc({12, 0x10, 0, 3, 0, 1}),
                                              [](Transmitter& changed) { changed.address = 12; }},
                                         Case{"AddressWithinAFullWriteMovesToo",
                                              withCrc({5, 0x10, 0, 2, 0, 3, 6, 0, 1, 0, 247, 0, 0}),
                                              withCrc({247, 0x10, 0, 2, 0, 3}),
                                              [](Transmitter& changed) {
                                                  // The values are the edges of their ranges where it
                                                  // matters: 247 is the highest address accepted, as
                                                  // 248 is refused in a later row, and baud code 0 is
                                                  // the lowest.
                                                  changed.parityCode = 1;
                                                  // The new address takes effect before the echo is
                                                  // built, so the reply starts with 247.
                                                  changed.address = 247;
                                                  changed.baudCode = 0;
                                              }},
                                         Case{"ThePrimaryValueIsReadOnly",
                                              withCrc({5, 0x10, 0, 0, 0, 2, 4, 0x42, 0, 0, 0}),
                                              withCrc({5, 0x90, 0x02}),
                                              {}},
                                         Case{"WritePastTheMapIsAnIllegalAddress",
                                              withCrc({5, 0x10, 0, 4, 0, 2, 4, 0, 3, 0, 0}),
                                              withCrc({5, 0x90, 0x02}),
                                              {}},
                                         Case{"ParityAboveTwoIsRefused",
                                              withCrc({5, 0x10, 0, 2, 0, 1, 2, 0, 3}),
                                              withCrc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"AddressZeroIsRefused",
                                              withCrc({5, 0x10, 0, 3, 0, 1, 2, 0, 0}),
                                              withCrc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"Address248IsRefused",
                                              withCrc({5, 0x10, 0, 3, 0, 1, 2, 0, 248}),
                                              withCrc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"AddressIsCheckedInAllSixteenBits",
                                              withCrc({5, 0x10, 0, 3, 0, 1, 2, 1, 5}),
                                              withCrc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"BaudCodeAboveSixIsRefused",
                                              withCrc({5, 0x10, 0, 4, 0, 1, 2, 0, 7}),
                                              withCrc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"ARefusedValueStoresNoneOfTheOthers",
                                              withCrc({5, 0x10, 0, 2, 0, 3, 6, 0, 2, 0, 9, 0, 9}),
                                              withCrc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"ByteCountMustBeTwiceTheQuantity",
                                              withCrc({5, 0x10, 0, 2, 0, 2, 2, 0, 1}),
                                              withCrc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"WriteOfNoRegisterIsABadQuantity",
                                              withCrc({5, 0x10, 0, 2, 0, 0, 0}),
                                              withCrc({5, 0x90, 0x03}),
                                              {}},
                                         Case{"OtherFunctionsAreIllegal",
                                              withCrc({5, 0x06, 0, 2, 0, 1}),
                                              withCrc({5, 0x86, 0x01}),
                                              {}},
                                         Case{"TemperatureQuery",
                                              Bytes{0xAA, 0x04, 0x0B, 0xAA},
                                              Bytes{0xAA, 0x08, 0x0B, 0x00, 0x00, 0xAC, 0x41, 0xAA},
                                              {}},
                                         Case{"AnotherAddressGetsNothing",
                                              withCrc({9, 0x03, 0, 0, 0, 2}),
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
                                              withCrc({5, 0x03, 0, 0, 0, 2, 0}),
                                              std::nullopt,
                                              {}},
                                         Case{"AWriteShorterThanItsByteCountGetsNothing",
                                              withCrc({5, 0x10, 0, 2, 0, 1, 2, 0}),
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
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// A transmitter that echoes a change of its address from the old address: the echo goes out
// from where the request was sent, and the transmitter is at the new address afterwards.
struct OldAddressEchoCase {
    const char* name;
    Bytes request;
    Bytes reply;
    // Kept apart from the reply, whose first byte is the old address and so cannot tell whether
    // the move took place.
    std::uint8_t addressAfter;
};

class OldAddressEcho : public testing::TestWithParam<OldAddressEchoCase> {};

// Sets the echo to the old address and then checks reply and address separately, since here the
// two are meant to disagree.
TEST_P(OldAddressEcho, AnswersFromWhereItWasAskedAndMoves) {
    const OldAddressEchoCase& c = GetParam();
    Transmitter transmitter = transmitter5();
    transmitter.addressEcho = AddressEcho::FromOldAddress;
    // The CRC covers the address byte, so the whole frame differs from the one that the default
    // echo would give.
    EXPECT_EQ(respond(transmitter, c.request, kPrimary), c.reply);
    EXPECT_EQ(transmitter.address, c.addressAfter);
}

// The first two rows move to 12 and 247 yet answer from 5. The refused 248 leaves the address at
// 5, and a plain read shows that the setting affects nothing but the echo of a write.
INSTANTIATE_TEST_SUITE_P(
    Table, OldAddressEcho,
    testing::Values(OldAddressEchoCase{"AddressAlone", withCrc({5, 0x10, 0, 3, 0, 1, 2, 0, 12}),
                                       withCrc({5, 0x10, 0, 3, 0, 1}), 12},
                    OldAddressEchoCase{"AddressWithinAFullWrite",
                                       withCrc({5, 0x10, 0, 2, 0, 3, 6, 0, 1, 0, 247, 0, 0}),
                                       withCrc({5, 0x10, 0, 2, 0, 3}), 247},
                    OldAddressEchoCase{"ARefusedAddressStaysPut",
                                       withCrc({5, 0x10, 0, 3, 0, 1, 2, 0, 248}),
                                       withCrc({5, 0x90, 0x03}), 5},
                    OldAddressEchoCase{"ReadsAnswerAsEver", withCrc({5, 0x03, 0, 3, 0, 1}),
                                       withCrc({5, 0x03, 2, 0, 5}), 5}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// Another maker's device takes the temperature query for a frame to address 0xAA with a CRC
// that fails, even at that address, and answers its registers as ever.
// Read Device Identification (43/14) and Report Server ID (17), by a device that knows them.
Transmitter identified() {
    Transmitter transmitter = transmitter5();
    // The three texts reappear byte by byte in the object constants below, so the two places have
    // to change together.
    transmitter.identification = Identification{"Acme", "PT-1", "2.3"};
    // Returned as it stands behind a byte count of 2.
    transmitter.serverId = Bytes{0x2A, 0xFF};
    return transmitter;
}

// Reply header: address, function, MEI type, read code, conformity 0x81, no more follows,
// next object 0, the number of objects.
const Bytes kVendor = {0, 4, 'A', 'c', 'm', 'e'};
// An object is its number, the length of its text and the text itself. A changed text needs a new
// length as well, here 4 for PT-1.
const Bytes kProduct = {1, 4, 'P', 'T', '-', '1'};
const Bytes kRevision = {2, 3, '2', '.', '3'};

// Builds the expected reply from the objects in the order given. The basic read of three objects,
// for instance, starts 05 2B 0E 01 81 00 00 03.
Bytes identificationReply(std::uint8_t readCode, std::initializer_list<Bytes> objects) {
    // The count is the number of objects, not of bytes. The cast is needed because braces do not
    // allow a size to be narrowed to a byte implicitly.
    Bytes reply{5, 0x2B, 0x0E, readCode, 0x81, 0, 0, static_cast<std::uint8_t>(objects.size())};
    for (const Bytes& object : objects) {
        reply.insert(reply.end(), object.begin(), object.end());
    }
    // Comes last, since the CRC has to cover the header and every object.
    appendCrc(reply);
    return reply;
}

struct IdentCase {
    const char* name;
    Bytes request;
    Bytes reply;
};

class TransmitterIdentifies : public testing::TestWithParam<IdentCase> {};

// Each row starts from a transmitter that knows both functions, so the refusals in the table come
// from the request itself.
TEST_P(TransmitterIdentifies, AsAsked) {
    Transmitter transmitter = identified();
    EXPECT_EQ(respond(transmitter, GetParam().request, kPrimary), GetParam().reply);
}

// Read codes 1 and 2 stream from the object asked for to the last one, so starting at 1 gives two
// objects. An unknown start such as 0x80 falls back to the first. Read code 4 fetches a single
// object and has no such fallback: object 3 does not exist and gives exception 2. Codes 0 and 5
// are out of range and give 3, while another MEI type counts as an unknown function and gives 1.
// The function 0x2B turns into 0xAB in a refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, TransmitterIdentifies,
    testing::Values(
        IdentCase{"BasicStream", withCrc({5, 0x2B, 0x0E, 1, 0}),
                  identificationReply(1, {kVendor, kProduct, kRevision})},
        IdentCase{"StreamFromTheProductCode", withCrc({5, 0x2B, 0x0E, 1, 1}),
                  identificationReply(1, {kProduct, kRevision})},
        IdentCase{"StreamFromAnUnknownObjectStartsAtTheFirst", withCrc({5, 0x2B, 0x0E, 1, 0x80}),
                  identificationReply(1, {kVendor, kProduct, kRevision})},
        IdentCase{"RegularAskedGetsWhatItHas", withCrc({5, 0x2B, 0x0E, 2, 0}),
                  identificationReply(2, {kVendor, kProduct, kRevision})},
        IdentCase{"OneObject", withCrc({5, 0x2B, 0x0E, 4, 2}), identificationReply(4, {kRevision})},
        IdentCase{"OneObjectItDoesNotHave", withCrc({5, 0x2B, 0x0E, 4, 3}),
                  withCrc({5, 0xAB, 0x02})},
        IdentCase{"ReadCodeZero", withCrc({5, 0x2B, 0x0E, 0, 0}), withCrc({5, 0xAB, 0x03})},
        IdentCase{"ReadCodeFive", withCrc({5, 0x2B, 0x0E, 5, 0}), withCrc({5, 0xAB, 0x03})},
        IdentCase{"AnotherMeiType", withCrc({5, 0x2B, 0x0D, 1, 0}), withCrc({5, 0xAB, 0x01})},
        IdentCase{"CutShort", withCrc({5, 0x2B, 0x0E, 1}), withCrc({5, 0xAB, 0x03})},
        IdentCase{"ServerId", withCrc({5, 0x11}), withCrc({5, 0x11, 2, 0x2A, 0xFF})},
        IdentCase{"ServerIdWithData", withCrc({5, 0x11, 0}), withCrc({5, 0x91, 0x03})}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// The transmitters of this make know neither function.
TEST(TransmitterIdentification, IsRefusedWithIllegalFunctionByDefault) {
    // Has neither an identification nor a server ID set, which is what makes both functions
    // unknown to it.
    Transmitter transmitter = transmitter5();
    EXPECT_EQ(respond(transmitter, withCrc({5, 0x2B, 0x0E, 1, 0}), kPrimary),
              withCrc({5, 0xAB, 0x01}));
    EXPECT_EQ(respond(transmitter, withCrc({5, 0x11}), kPrimary), withCrc({5, 0x91, 0x01}));
    // This one could answer function 17, so the exception 4 below can come from nothing but the
    // fault.
    Transmitter faulty = identified();
    faulty.faults.exceptionCode = 4;
    // Goes through respondWithFaults, the call that applies the faults here; the calls to respond
    // above have none to apply.
    EXPECT_EQ(respondWithFaults(faulty, withCrc({5, 0x11}), kPrimary), withCrc({5, 0x91, 0x04}))
        << "a fault's exception comes first";
}

TEST(TransmitterWithoutTheQuery, NeverAnswersIt) {
    const Bytes query{0xAA, 0x04, 0x0B, 0xAA};
    // At 5 the query is addressed to someone else. At 0xAA its first byte matches the
    // transmitter's own address, so the silence there depends on the failing CRC.
    for (const std::uint8_t address : {std::uint8_t{5}, std::uint8_t{0xAA}}) {
        Transmitter transmitter = transmitter5();
        transmitter.address = address;
        transmitter.knowsTemperatureQuery = false;
        EXPECT_EQ(respond(transmitter, query, kPrimary), std::nullopt) << int{address};
        // Reads the address register at both addresses, which shows that the silence above
        // concerns the query and not the device. 0xAA is 170 and so an ordinary slave address.
        EXPECT_EQ(respond(transmitter, withCrc({address, 0x03, 0, 3, 0, 1}), kPrimary),
                  withCrc({address, 0x03, 2, 0, address}));
    }
}

TEST(TransmitterCrc, MatchesTheKnownSearchProbe) {
    // The probe to address 1 of a bus search carries C4 0B.
    EXPECT_EQ(withCrc({1, 0x03, 0, 0, 0, 2}), (Bytes{1, 0x03, 0, 0, 0, 2, 0xC4, 0x0B}));
    EXPECT_TRUE(crcMatches(Bytes{1, 0x03, 0, 2, 0, 3, 0xA4, 0x0B}));
    // The right two bytes in the wrong order must fail, or a swapped CRC would go unnoticed.
    EXPECT_FALSE(crcMatches(Bytes{1, 0x03, 0, 2, 0, 3, 0x0B, 0xA4}));
}

}  // namespace
}  // namespace orvell::sim
