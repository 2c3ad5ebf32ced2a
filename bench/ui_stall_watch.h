#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <QElapsedTimer>
#include <QTimer>

// A 10 ms tick on the UI thread; the amount a tick comes late is how long the
// UI thread was kept from serving its events. Beside it a plain thread of its
// own sleeps 10 ms at a time and notes when it woke late too: a UI stall that
// overlaps one of those was the machine not running the process's threads,
// not the UI thread being busy.
class UiStallWatch {
  public:
    // The plain thread's name, so that a count of the process's wake-ups can leave it out.
    static constexpr const char* kThreadName = "orvell-stalls";

    explicit UiStallWatch(qint64 reportOverMs);
    ~UiStallWatch();
    UiStallWatch(const UiStallWatch&) = delete;
    UiStallWatch& operator=(const UiStallWatch&) = delete;

    // Stops and restarts the tick, so that a measurement of CPU time leaves it out.
    void pause();
    void resume();
    // Ticks later than the report threshold.
    long stalls() const { return stalls_; }
    // Of those, the ones a late wake-up of the plain thread overlapped.
    long stallsWhileNotRun() const { return stallsWhileNotRun_; }
    qint64 longestMs() const { return longestMs_; }
    void resetLongest() { longestMs_ = 0; }

  private:
    using Clock = std::chrono::steady_clock;
    struct LateSpan {
        Clock::time_point from;
        Clock::time_point to;
    };

    void onTick();
    void control();
    // How late the plain thread was in [from, to], at most; 0 when it was on time.
    qint64 controlLateMsWithin(Clock::time_point from, Clock::time_point to);

    static constexpr int kTickMs = 10;
    const qint64 reportOverMs_;
    QElapsedTimer sinceTick_;
    double cpuAtTick_ = 0;  // the UI thread's CPU time at the last tick, ms
    QTimer ticker_;
    long stalls_ = 0;
    long stallsWhileNotRun_ = 0;
    qint64 longestMs_ = 0;

    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;             // under lock_
    bool paused_ = false;               // under lock_
    std::deque<LateSpan> controlLate_;  // under lock_; the newest few
    std::thread control_;
};
