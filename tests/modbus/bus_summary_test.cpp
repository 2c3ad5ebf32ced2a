#include "modbus/bus_summary.h"

#include <gtest/gtest.h>

#include <vector>

#include "modbus/bus_decoder.h"
#include "modbus/frames.h"
#include "tests/modbus/reply_bytes.h"

namespace orvell {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::withCrc;

TEST(ReplyTimes, MedianAndWorst) {
    ReplyTimes times;
    EXPECT_EQ(times.median(), std::nullopt);
    EXPECT_EQ(times.worst(), std::nullopt);
    for (const auto time : {30ms, 10ms, 20ms}) {
        times.add(time);
    }
    EXPECT_EQ(times.median(), 20ms);
    EXPECT_EQ(times.worst(), 30ms);
    times.add(25ms);  // an even count: the mean of 20 and 25
    EXPECT_EQ(times.median(), 22500us);
    EXPECT_EQ(times.count(), 4U);
}

// The median is counted in steps of 10 us, the worst as it was.
TEST(ReplyTimes, MedianToTheStepWorstExact) {
    ReplyTimes times;
    times.add(12'345us);
    EXPECT_EQ(times.median(), 12'340us);
    EXPECT_EQ(times.worst(), 12'345us);
    times.add(12'349us);
    times.add(12'341us);
    EXPECT_EQ(times.median(), 12'340us);
    EXPECT_EQ(times.worst(), 12'349us);
}

// A session on a shared bus, decoded and summed up: every request ends in one
// outcome, and the reply times are those between the frames' last bytes.
TEST(BusSummary, ScriptedSession) {
    const BusClock::time_point start{1h};
    BusDecoder decoder({.replyLimit = 200ms, .quiet = 50ms});
    BusSummary summary;
    const Bytes read3 = readRequest(3, 0x0000, 2);
    const Bytes value3 = withCrc({0x03, 0x03, 0x04, 0x42, 0xC8, 0x00, 0x00});
    const Bytes read17 = readRequest(17, 0x0002, 1);
    const Bytes value17 = withCrc({0x11, 0x03, 0x02, 0x00, 0x01});
    Bytes badValue17 = value17;
    badValue17.back() ^= 0xFF;
    const Bytes temperatureQuery{0xAA, 0x04, 0x0B, 0xAA};
    const Bytes temperature{0xAA, 0x08, 0x0B, 0x00, 0x00, 0xAC, 0x41, 0xAA};
    // Milliseconds from the start, and the bytes that arrived then.
    const std::vector<std::pair<int, Bytes>> line{
        {0, read3},
        {10, value3},  // 3: 10 ms
        {100, read17},
        {115, value17},  // 17: 15 ms
        {200, read3},
        {220, value3},  // 3: 20 ms
        {300, read17},  // 17: time-out
        {400, read3},
        {440, value3},  // 3: 40 ms
        {500, read17},
        {512, badValue17},  // 17: CRC fails
        {600, read3},
        {605, withCrc({0x03, 0x83, 0x02})},  // 3: exception
        {700, read17},
        {703, Bytes{0x00, 0xFF}},  // 17: garbled reply
        {1000, temperatureQuery},
        {1005, temperature},                  // AA: 5 ms
        {1100, temperatureQuery},             // AA: time-out
        {1400, writeSingleRequest(0, 3, 1)},  // to every device
    };
    for (const auto& [ms, bytes] : line) {
        for (const BusEvent& event : decoder.feed(bytes, start + std::chrono::milliseconds(ms))) {
            summary.add(event);
        }
    }
    for (const BusEvent& event : decoder.expire(start + 2s)) {
        summary.add(event);
    }

    const auto& devices = summary.devices();
    ASSERT_EQ(devices.size(), 3U);
    const DeviceSummary& three = devices.at(3);
    EXPECT_EQ(three.requests, 4U);
    EXPECT_EQ(three.replies, 3U);
    EXPECT_EQ(three.timeouts, 0U);
    EXPECT_EQ(three.errors, 1U);
    EXPECT_EQ(three.replyTimes.median(), 20ms);
    EXPECT_EQ(three.replyTimes.worst(), 40ms);

    const DeviceSummary& seventeen = devices.at(17);
    EXPECT_EQ(seventeen.requests, 4U);
    EXPECT_EQ(seventeen.replies, 1U);
    EXPECT_EQ(seventeen.timeouts, 1U);
    EXPECT_EQ(seventeen.errors, 2U);
    EXPECT_EQ(seventeen.replyTimes.median(), 15ms);
    EXPECT_EQ(seventeen.replyTimes.worst(), 15ms);

    const DeviceSummary& everyDevice = devices.at(0);
    EXPECT_EQ(everyDevice.requests, 1U);
    EXPECT_EQ(everyDevice.timeouts, 0U);

    const DeviceSummary& aa = summary.temperatureQueries();
    EXPECT_EQ(aa.requests, 2U);
    EXPECT_EQ(aa.replies, 1U);
    EXPECT_EQ(aa.timeouts, 1U);
    EXPECT_EQ(aa.replyTimes.median(), 5ms);
}

}  // namespace
}  // namespace orvell
