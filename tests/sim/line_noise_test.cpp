// Whatever a line carries, the bus reads no byte that did not arrive and says only well-formed
// frames. Run under the sanitizers this also checks every bound on the way.
#include <gtest/gtest.h>

#include <random>

#include "sim/bus_model.h"
#include "sim/frame_cutter.h"

namespace orvell::sim {
namespace {

using std::chrono::milliseconds;

// Frames that look like requests, mostly: known and unknown functions, the addresses on the
// bus and others, right and wrong CRCs, some cut short.
Bytes plausibleRequest(std::minstd_rand& random) {
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> pick(0, 9);
    const std::uint8_t addresses[] = {5, 9, 0xAA, static_cast<std::uint8_t>(any(random))};
    const std::uint8_t functions[] = {0x03, 0x10, 0x06, static_cast<std::uint8_t>(any(random))};
    if (pick(random) == 0) {
        return {0xAA, 0x04, 0x0B, 0xAA};
    }
    Bytes frame{addresses[pick(random) % 4], functions[pick(random) % 4]};
    const int body = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < body; ++i) {
        frame.push_back(
            static_cast<std::uint8_t>(pick(random) < 7 ? any(random) % 8 : any(random)));
    }
    if (frame[1] == 0x10 && frame.size() > 6 && pick(random) < 7) {
        frame.resize(7 + frame[6] % 8);
    }
    if (pick(random) < 7) {
        appendCrc(frame);
    }
    if (pick(random) == 0) {
        frame.resize(frame.size() / 2);
    }
    return frame;
}

bool wellFormed(const Bytes& reply) {
    const bool aa = reply.size() == 8 && reply.front() == 0xAA && reply.back() == 0xAA;
    return aa || crcMatches(reply);
}

TEST(LineNoise, NeverBreaksTheBus) {
    Transmitter five;
    five.address = 5;
    Transmitter nine;
    nine.address = 9;
    Transmitter aa;
    aa.address = 0xAA;
    BusModel bus({five, nine, aa}, 3);
    FrameCutter cutter;
    std::minstd_rand random(11);
    const milliseconds gap{4};
    Clock::time_point now{};
    std::size_t replies = 0;
    for (int i = 0; i < 20'000; ++i) {
        // Now and then two requests run together without a gap.
        now += std::uniform_int_distribution<int>(0, 3)(random) == 0 ? milliseconds{1}
                                                                     : milliseconds{10};
        for (const CutFrame& frame : cutter.feed(plausibleRequest(random), now, gap)) {
            if (!frame.complete) {
                continue;
            }
            for (const Transmission& reply : bus.hear(frame.bytes, now, std::nullopt)) {
                ASSERT_TRUE(wellFormed(reply.bytes));
                ++replies;
            }
        }
    }
    EXPECT_GT(replies, 1000U) << "the requests must reach the transmitters, too";
}

}  // namespace
}  // namespace orvell::sim
