// The soak run: the tool on a simulated bus of 30 transmitters, bus
// acquisition and live monitoring on for a chosen time. Reports resident
// memory at the start and the end, the polls answered, and every stall of the
// UI thread over 50 ms.
//   orvell_soak [MINUTES]   (default 30)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "bench/live_session.h"

namespace {

using std::chrono::milliseconds;

constexpr int kInstruments = 30;
constexpr milliseconds kTick{10};
constexpr qint64 kStallMs = 50;

std::vector<std::uint8_t> scatteredAddresses() {
    std::vector<std::uint8_t> addresses;
    for (int k = 0; k < kInstruments; ++k) {
        addresses.push_back(static_cast<std::uint8_t>(3 + k * 8));  // 3, 11, ... 235
    }
    return addresses;
}

// Replies the bus sent since `fromMs`: Modbus value replies and AA replies.
struct Answered {
    long values = 0;
    long temperatures = 0;
};

Answered answeredSince(const orvell::sim::SimBus& bus, std::int64_t fromMs) {
    Answered answered;
    for (const orvell::sim::FrameRecord& record : bus.frames()) {
        if (record.timeMs < fromMs || record.direction != orvell::sim::Direction::Sent ||
            record.bytes.size() < 3) {
            continue;
        }
        if (record.bytes[0] == 0xAA) {
            ++answered.temperatures;
        } else if (record.bytes[1] == 0x03 && record.bytes[2] == 4) {
            ++answered.values;
        }
    }
    return answered;
}

std::int64_t monotonicMs() {
    return std::chrono::duration_cast<milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 30;
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: %s [MINUTES]\n", argv[0]);
        return 2;
    }

    LiveSession session(scatteredAddresses(), orvell::Timing{});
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

    // A 10 ms tick on the UI thread: a tick late by more than 50 ms is a stall.
    QElapsedTimer sinceTick;
    long stalls = 0;
    qint64 longestMs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        const qint64 late = gap - kTick.count();
        longestMs = std::max(longestMs, late);
        if (late > kStallMs) {
            ++stalls;
            std::printf("stall: the UI thread was %lld ms late\n", static_cast<long long>(late));
        }
    });

    const long startKiB = residentKiB();
    const std::int64_t startMs = monotonicMs();
    std::printf("soak: %d min, acquisition and monitoring on; resident at start %ld KiB\n", minutes,
                startKiB);
    std::fflush(stdout);
    sinceTick.start();
    ticker.start(kTick);
    LiveSession::run(std::chrono::minutes(minutes));
    ticker.stop();
    const long endKiB = residentKiB();
    const Answered answered = answeredSince(session.bus(), startMs);

    std::printf("resident memory: start %ld KiB, end %ld KiB (%+ld KiB)\n", startKiB, endKiB,
                endKiB - startKiB);
    std::printf("polls answered: %ld value replies, %ld temperature replies in %d min\n",
                answered.values, answered.temperatures, minutes);
    std::printf("UI stalls over %lld ms: %ld; the most a tick was late: %lld ms\n",
                static_cast<long long>(kStallMs), stalls, static_cast<long long>(longestMs));
    return 0;
}
