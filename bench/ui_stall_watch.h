#pragma once

#include <QElapsedTimer>
#include <QTimer>

// A 10 ms tick on the UI thread; the amount a tick comes late is how long the
// UI thread was kept from serving its events.
class UiStallWatch {
  public:
    explicit UiStallWatch(qint64 reportOverMs);
    // Ticks later than the report threshold.
    long stalls() const { return stalls_; }
    qint64 longestMs() const { return longestMs_; }

  private:
    static constexpr int kTickMs = 10;
    const qint64 reportOverMs_;
    QElapsedTimer sinceTick_;
    QTimer ticker_;
    long stalls_ = 0;
    qint64 longestMs_ = 0;
};
