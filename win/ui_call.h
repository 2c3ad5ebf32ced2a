#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include <QObject>

// Synchronous calls from the worker thread into the UI thread: the worker hands
// over a function and waits until the UI thread has run it (the worker's
// control updates and its modal message boxes go this way). The function and
// its completion pass through our own lock and condition variable; Qt only
// wakes the UI thread.
//
// At close the UI thread calls refuseCalls(): a call waiting to run, and every
// later call, returns false at once without running, so a worker never waits
// for a UI thread that has stopped serving it.
class UiCaller final : public QObject {
public:
    explicit UiCaller(QObject* parent = nullptr);

    // Worker thread: runs `fn` on the UI thread and waits for it. Returns false
    // when calls are refused and `fn` did not run.
    bool call(std::function<void()> fn);

    // UI thread.
    void refuseCalls();

protected:
    bool event(QEvent* e) override;

private:
    enum class Slot { Empty, Waiting, Running, Done };

    std::mutex lock_;
    std::condition_variable changed_;
    std::function<void()> pending_;
    Slot slot_ = Slot::Empty;
    bool refused_ = false;
};
