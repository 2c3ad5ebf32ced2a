#pragma once

#include <cstdint>

// Posted window messages. A window that takes posted messages implements
// MessageTarget; posting is thread-safe, returns at once and the message is
// handled later on the UI thread, in the order posted. It has no Qt in it and
// lives with the serial port class, which posts the receive notification, below
// the window layer that delivers the messages and the command line that waits on
// them.

struct WindowMessage {
    int msg = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    bool operator==(const WindowMessage&) const = default;
};

// Message numbers of the application range.
constexpr int kUserMessageBase = 0x0400;
constexpr int kReceiveNotification = kUserMessageBase + 618;  // 1642, bytes arrived at the port
// 1643, the port's line is gone (an adapter pulled out, a gateway's connection
// closed); posted once per loss.
constexpr int kLineLostNotification = kUserMessageBase + 619;

class MessageTarget {
  public:
    virtual void postMessage(const WindowMessage& message) = 0;

  protected:
    ~MessageTarget() = default;
};
