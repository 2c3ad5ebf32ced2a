#pragma once

#include <cstdint>

// Posted window messages. A window that takes posted messages implements
// MessageTarget; posting is thread-safe, returns at once and the message is
// handled later on the UI thread, in the order posted. The header has no Qt in
// it so that the serial port class and the plain core can post too.

struct WindowMessage {
    int msg = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    bool operator==(const WindowMessage&) const = default;
};

// Message numbers of the application range.
constexpr int kUserMessageBase = 0x0400;
constexpr int kReceiveNotification = kUserMessageBase + 618;  // 1642, bytes arrived at the port

class MessageTarget {
  public:
    virtual void postMessage(const WindowMessage& message) = 0;

  protected:
    ~MessageTarget() = default;
};
