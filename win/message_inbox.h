#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include <QObject>

#include "serial/posted_message.h"

// The posted-message queue of one window. Any thread may post; the window's
// handler runs on the UI thread, one message at a time, in the order posted.
// The messages travel through our own lock, and Qt carries only an empty
// wake-up event, so every hand-over between threads is visible to the thread
// sanitizer. Messages still queued when the inbox is destroyed are dropped.
class MessageInbox final : public QObject, public MessageTarget {
  public:
    using Handler = std::function<void(const WindowMessage&)>;

    explicit MessageInbox(Handler handler, QObject* parent = nullptr);

    void postMessage(const WindowMessage& message) override;

  protected:
    bool event(QEvent* e) override;

  private:
    Handler handler_;
    std::mutex lock_;
    std::deque<WindowMessage> queue_;
};
