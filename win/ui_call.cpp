#include "win/ui_call.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
const QEvent::Type kRunCall = static_cast<QEvent::Type>(QEvent::registerEventType());
}

UiCaller::UiCaller(QObject* parent) : QObject(parent) {}

bool UiCaller::call(std::function<void()> fn) {
    std::unique_lock guard(lock_);
    // One worker, one call at a time; wait out a call still finishing.
    changed_.wait(guard, [this] { return slot_ == Slot::Empty || refused_; });
    if (refused_) {
        return false;
    }
    pending_ = std::move(fn);
    slot_ = Slot::Waiting;
    QCoreApplication::postEvent(this, new QEvent(kRunCall));
    changed_.wait(guard,
                  [this] { return slot_ == Slot::Done || (refused_ && slot_ == Slot::Waiting); });
    const bool ran = slot_ == Slot::Done;
    pending_ = nullptr;
    slot_ = Slot::Empty;
    changed_.notify_all();
    return ran;
}

void UiCaller::refuseCalls() {
    std::lock_guard guard(lock_);
    refused_ = true;
    changed_.notify_all();
}

bool UiCaller::event(QEvent* e) {
    // The worker makes the event under lock_; reading it under lock_ too makes
    // the hand-over one that the thread sanitizer sees (Qt's own queue locks
    // are hidden from it).
    std::unique_lock guard(lock_);
    if (e->type() != kRunCall) {
        guard.unlock();
        return QObject::event(e);
    }
    if (slot_ != Slot::Waiting || refused_) {
        return true;
    }
    slot_ = Slot::Running;
    const std::function<void()> fn = pending_;
    guard.unlock();
    fn();
    guard.lock();
    slot_ = Slot::Done;
    guard.unlock();
    changed_.notify_all();
    return true;
}
