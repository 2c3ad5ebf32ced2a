#pragma once

#include <QApplication>
#include <QElapsedTimer>

// The application object of a measurement. It times every event it hands to
// a receiver from the UI thread's own loop and prints those that took longer
// than a threshold, so that a late tick of the stall watch can be told apart:
// either one event took that long to handle (the program's own work), or none
// did and the thread was simply not running (the machine's scheduling).
// Events handled inside another one (a modal box's loop) count with it.
class TimedApplication : public QApplication {
  public:
    TimedApplication(int& argc, char** argv, qint64 reportOverMs);

    bool notify(QObject* receiver, QEvent* event) override;

    long slowEvents() const { return slowEvents_; }

  private:
    const qint64 reportOverMs_;
    int depth_ = 0;
    long slowEvents_ = 0;
};
