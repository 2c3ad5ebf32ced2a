// The soak run: the tool on a simulated bus of 30 transmitters, bus
// acquisition and live monitoring on for a chosen time. Reports resident
// memory at the start and the end, the polls answered, and every stall of the
// UI thread over 50 ms.
//   orvell_soak [MINUTES]   (default 30)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "bench/live_session.h"
#include "bench/timed_application.h"
#include "bench/ui_stall_watch.h"

namespace {

constexpr int kInstruments = 30;
constexpr qint64 kStallMs = 50;

std::vector<std::uint8_t> scatteredAddresses() {
    std::vector<std::uint8_t> addresses;
    for (int k = 0; k < kInstruments; ++k) {
        addresses.push_back(static_cast<std::uint8_t>(3 + k * 8));  // 3, 11, ... 235
    }
    return addresses;
}

// Replies the bus has sent: Modbus value replies and AA replies. Counted on the bus's thread as
// they go out; the bus keeps no log, so that its memory stays out of the figures.
struct Answered {
    std::atomic<long> values{0};
    std::atomic<long> temperatures{0};

    void count(const orvell::sim::FrameRecord& record) {
        if (record.direction != orvell::sim::Direction::Sent || record.bytes.size() < 3) {
            return;
        }
        if (record.bytes[0] == 0xAA) {
            ++temperatures;
        } else if (record.bytes[1] == 0x03 && record.bytes[2] == 4) {
            ++values;
        }
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TimedApplication app(argc, argv, kStallMs);
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 30;
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: %s [MINUTES]\n", argv[0]);
        return 2;
    }

    Answered answered;
    orvell::sim::SimBusOptions bus = transmittersAt(scatteredAddresses());
    bus.logCapacity = 0;
    bus.onFrame = [&answered](const orvell::sim::FrameRecord& record) { answered.count(record); };
    LiveSession session(std::move(bus), orvell::Timing{});
    if (!session.openPort()) {
        std::fprintf(stderr, "the simulated bus could not be opened as COM1\n");
        return 1;
    }
    std::printf("searching the bus (about 77 s)...\n");
    std::fflush(stdout);
    session.search();
    const int found = session.window().state().foundCount.load();
    std::printf("found %d of %d transmitters\n", found, kInstruments);
    session.selectPage("总线采集");
    session.startMonitoring();

    const long startKiB = residentKiB();
    const long valuesBefore = answered.values.load();
    const long temperaturesBefore = answered.temperatures.load();
    std::printf("soak: %d min, acquisition and monitoring on; resident at start %ld KiB\n", minutes,
                startKiB);
    std::fflush(stdout);
    const UiStallWatch watch(kStallMs);
    LiveSession::run(std::chrono::minutes(minutes));
    const long endKiB = residentKiB();

    std::printf("resident memory: start %ld KiB, end %ld KiB (%+ld KiB)\n", startKiB, endKiB,
                endKiB - startKiB);
    std::printf("polls answered: %ld value replies, %ld temperature replies in %d min\n",
                answered.values.load() - valuesBefore,
                answered.temperatures.load() - temperaturesBefore, minutes);
    std::printf(
        "UI stalls over %lld ms: %ld (%ld of them while a plain thread of the process "
        "was not run either); the most a tick was late: %lld ms\n",
        static_cast<long long>(kStallMs), watch.stalls(), watch.stallsWhileNotRun(),
        static_cast<long long>(watch.longestMs()));
    return 0;
}
