#pragma once

#include <cstdint>

// Messages the serial port class posts (bytes arrived, the line lost), in the
// form of window messages. Whatever takes them implements MessageTarget: the
// window layer's inbox, which hands them to the UI thread in the order posted,
// and the command line's waiter (cli/exchange/arrivals.h), which wakes the
// command's thread. Posting is thread-safe and returns at once. It has no Qt in
// it and lives with the serial port class, below both.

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
