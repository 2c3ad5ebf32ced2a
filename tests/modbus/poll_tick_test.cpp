#include "modbus/poll_tick.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/modbus/case_name.h"

namespace orvell {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kPollOf5{0x05, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC5, 0x8F};
const Bytes kTemperatureQuery{0xAA, 0x04, 0x0B, 0xAA};

struct AcquisitionCase {
    const char* name;
    PollInputs in;
    bool sends;
};

void PrintTo(const AcquisitionCase& c, std::ostream* os) {
    *os << c.name;
}

class AcquisitionTick : public testing::TestWithParam<AcquisitionCase> {};

TEST_P(AcquisitionTick, PollsTheInstrumentAtTheBusPollIndex) {
    const AcquisitionCase& c = GetParam();
    const std::optional<PollRequest> expected =
        c.sends ? std::optional(PollRequest{kPollOf5, RequestCode::PollBusValue, true})
                : std::nullopt;
    EXPECT_EQ(acquisitionTick(c.in), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, AcquisitionTick,
    testing::Values(
        AcquisitionCase{
            "BusPageShown", {.busPage = true, .foundCount = 2, .addressAtIndex = 5}, true},
        AcquisitionCase{"SecondInstrument",
                        {.busPage = true, .busPollIndex = 1, .foundCount = 2, .addressAtIndex = 5},
                        true},
        AcquisitionCase{"OtherPageShown", {.foundCount = 2, .addressAtIndex = 5}, false},
        AcquisitionCase{
            "SearchRunning",
            {.busPage = true, .searchRunning = true, .foundCount = 2, .addressAtIndex = 5},
            false},
        AcquisitionCase{"NothingFound", {.busPage = true, .addressAtIndex = 5}, false},
        AcquisitionCase{"IndexAtFoundCount",
                        {.busPage = true, .busPollIndex = 2, .foundCount = 2, .addressAtIndex = 5},
                        false},
        // Monitoring has no say over the acquisition poll.
        AcquisitionCase{"WhileMonitoring",
                        {.busPage = true, .monitoring = true, .foundCount = 1, .addressAtIndex = 5},
                        true}),
    test::caseName<AcquisitionCase>);

const PollRequest kPrimaryPollOf5{kPollOf5, RequestCode::PollPrimaryValue, false};
const PollRequest kTemperaturePoll{kTemperatureQuery, RequestCode::PollCompensationTemperature,
                                   false};

TEST(MonitorTick, AlternatesPrimaryValueAndTemperature) {
    const PollInputs in{.monitoring = true, .monitoredAddress = 5};
    bool alternate = false;
    for (const PollRequest& expected :
         {kPrimaryPollOf5, kTemperaturePoll, kPrimaryPollOf5, kTemperaturePoll}) {
        const MonitorTick tick = monitorTick(in, alternate);
        EXPECT_EQ(tick.request, expected);
        EXPECT_NE(tick.alternate, alternate);
        alternate = tick.alternate;
    }
}

TEST(MonitorTick, BlockedTicksKeepTheAlternation) {
    for (const PollInputs& in :
         {PollInputs{.addressAtIndex = 5}, PollInputs{.searchRunning = true, .monitoring = true}}) {
        for (const bool alternate : {false, true}) {
            EXPECT_EQ(monitorTick(in, alternate), (MonitorTick{std::nullopt, alternate}));
        }
    }
}

// The monitored instrument, not the one the bus acquisition polls next, and
// with nothing found at all.
TEST(MonitorTick, PollsTheMonitoredInstrumentWhereverTheBusPollIndexIs) {
    const PollInputs cases[] = {
        {.monitoring = true,
         .busPollIndex = 0,
         .foundCount = 0,
         .addressAtIndex = 1,
         .monitoredAddress = 5},
        {.monitoring = true,
         .busPollIndex = 2,
         .foundCount = 3,
         .addressAtIndex = 9,
         .monitoredAddress = 5},
    };
    for (const PollInputs& in : cases) {
        EXPECT_EQ(monitorTick(in, false).request, kPrimaryPollOf5);
    }
}

}  // namespace
}  // namespace orvell
