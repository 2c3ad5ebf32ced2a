#include "win/message_inbox.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
const QEvent::Type kWakeUp = static_cast<QEvent::Type>(QEvent::registerEventType());
}

MessageInbox::MessageInbox(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

void MessageInbox::postMessage(const WindowMessage& message) {
    {
        std::lock_guard guard(lock_);
        queue_.push_back(message);
    }
    QCoreApplication::postEvent(this, new QEvent(kWakeUp));
}

bool MessageInbox::event(QEvent* e) {
    if (e->type() != kWakeUp) {
        return QObject::event(e);
    }
    // One wake-up per posted message, one message per wake-up.
    WindowMessage message;
    {
        std::lock_guard guard(lock_);
        if (queue_.empty()) {
            return true;
        }
        message = queue_.front();
        queue_.pop_front();
    }
    handler_(message);
    return true;
}
