#include "win/message_inbox.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
const QEvent::Type kWakeUp = static_cast<QEvent::Type>(QEvent::registerEventType());
}

MessageInbox::MessageInbox(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

// The wake-up is made and posted under lock_, and read under lock_, so that
// the hand-over is one that the thread sanitizer sees (Qt's own queue locks
// are hidden from it).
void MessageInbox::postMessage(const WindowMessage& message) {
    std::lock_guard guard(lock_);
    queue_.push_back(message);
    QCoreApplication::postEvent(this, new QEvent(kWakeUp));
}

bool MessageInbox::event(QEvent* e) {
    std::unique_lock guard(lock_);
    if (e->type() != kWakeUp) {
        guard.unlock();
        return QObject::event(e);
    }
    // One wake-up per posted message, one message per wake-up.
    if (queue_.empty()) {
        return true;
    }
    const WindowMessage message = queue_.front();
    queue_.pop_front();
    guard.unlock();
    handler_(message);
    return true;
}
