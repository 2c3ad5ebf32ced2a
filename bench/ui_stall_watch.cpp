/*
 * Measures how late a 10 ms timer tick fires on the UI thread and compares each stall with a
 * second thread that only sleeps. onTick runs on the UI thread and keeps the counters; control
 * runs on the plain thread and records its late wake-ups in controlLate_, which onTick searches
 * through controlLateMsWithin. lock_ guards that list and the stopping_ and paused_ flags, and
 * wake_ ends the wait of a paused control thread.
 */
#include "bench/ui_stall_watch.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

namespace {

// A late wake-up of the plain thread counts from this much.
constexpr auto kControlLate = std::chrono::milliseconds(5);
constexpr std::size_t kKeptSpans = 256;

// CPU time the calling thread has used, in ms.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

UiStallWatch::UiStallWatch(qint64 reportOverMs) : reportOverMs_(reportOverMs) {
    ticker_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { onTick(); });
    sinceTick_.start();
    cpuAtTick_ = threadCpuMs();
    ticker_.start(kTickMs);
    control_ = std::thread([this] { control(); });
}

UiStallWatch::~UiStallWatch() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    // Without this a paused control thread would stay in its wait and the join would not return.
    wake_.notify_all();
    control_.join();
}

void UiStallWatch::pause() {
    ticker_.stop();
    const std::lock_guard guard(lock_);
    paused_ = true;
}

void UiStallWatch::resume() {
    {
        const std::lock_guard guard(lock_);
        paused_ = false;
    }
    wake_.notify_all();
    // Measures from now, or the first tick would count the whole pause as a stall.
    sinceTick_.restart();
    cpuAtTick_ = threadCpuMs();
    ticker_.start(kTickMs);
}

void UiStallWatch::onTick() {
    const auto now = Clock::now();
    const double cpuMs = threadCpuMs();
    const double cpuSinceLast = cpuMs - cpuAtTick_;
    cpuAtTick_ = cpuMs;
    const qint64 sinceLast = sinceTick_.restart();
    // A tick 37 ms after the last one is 27 ms late.
    const qint64 late = sinceLast - kTickMs;
    longestMs_ = std::max(longestMs_, late);
    if (late <= reportOverMs_) {
        return;
    }
    ++stalls_;
    const qint64 controlLate = controlLateMsWithin(now - std::chrono::milliseconds(sinceLast), now);
    // Recorded spans are longer than 5 ms, so 0 means that none overlapped.
    if (controlLate > 0) {
        ++stallsWhileNotRun_;
    }
    std::printf(
        "stall: the UI thread was %lld ms late, using %.1f ms of CPU since its last tick; a "
        "plain thread at the same time: %lld ms late\n",
        static_cast<long long>(late), cpuSinceLast, static_cast<long long>(controlLate));
}

// Sleeps 10 ms at a time, and not at all while paused, so that it costs no CPU then.
void UiStallWatch::control() {
    pthread_setname_np(pthread_self(), kThreadName);
    const auto period = std::chrono::milliseconds(kTickMs);
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (paused_) {
            wake_.wait(guard, [this] { return stopping_ || !paused_; });
            continue;
        }
        // Released for the sleep, so that pause and onTick on the UI thread do not have to wait it
        // out.
        guard.unlock();
        const auto asleep = Clock::now();
        std::this_thread::sleep_for(period);
        const auto awake = Clock::now();
        guard.lock();
        // A sleep of 18 ms is kept as a span of 8 ms; one of 14 ms is let pass.
        if (awake - asleep > period + kControlLate) {
            controlLate_.push_back({asleep + period, awake});
            if (controlLate_.size() > kKeptSpans) {
                controlLate_.pop_front();
            }
        }
    }
}

qint64 UiStallWatch::controlLateMsWithin(Clock::time_point from, Clock::time_point to) {
    const std::lock_guard guard(lock_);
    qint64 longest = 0;
    for (const LateSpan& span : controlLate_) {
        // Any overlap counts, and with the whole length of the span, even the part outside the
        // window.
        if (span.from < to && span.to > from) {
            longest = std::max<qint64>(
                longest,
                std::chrono::duration_cast<std::chrono::milliseconds>(span.to - span.from).count());
        }
    }
    return longest;
}
