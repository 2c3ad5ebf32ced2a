#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "serial/gateway_address.h"
#include "serial/gateway_resolve.h"

namespace orvell {

// How long the port waits for a gateway to take its connection.
inline constexpr std::chrono::milliseconds kGatewayConnectLimit{1500};

// How a connection attempt to a gateway ended.
struct GatewayConnection {
    enum class Result {
        Connected,   // `fd` is the connected socket, now the caller's
        BadEntry,    // no address to try (garbage, an unknown host); `problem` says why
        NoAnswer,    // refused or unreachable
        Unfinished,  // the attempt had not ended by the deadline
    };
    Result result = Result::NoAnswer;
    int fd = -1;
    int error = 0;  // the system's code (errno on Linux, Winsock's on Windows), when not connected
    std::string problem;
};

// One attempt to connect to a gateway by a deadline, made on a thread of its
// own: a host name lookup cannot be cut short, so the caller stops waiting at
// the deadline instead and the thread closes whatever it gets afterwards.
// Attempts started together run side by side under one deadline.
//
// The connected socket is non-blocking, sends each write at once
// (TCP_NODELAY), and notices a gateway that has gone silent (keep-alive
// probes, and a limit on unacknowledged data).
class GatewayAttempt {
  public:
    using Clock = std::chrono::steady_clock;

    GatewayAttempt(const GatewayAddress& gateway, Clock::time_point deadline,
                   GatewayResolver resolve = resolveGateway);
    // An attempt still under way is abandoned; a socket not taken is closed.
    ~GatewayAttempt();
    GatewayAttempt(const GatewayAttempt&) = delete;
    GatewayAttempt& operator=(const GatewayAttempt&) = delete;

    // Waits until the attempt has ended or the deadline has passed. Once only.
    GatewayConnection wait();

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    Clock::time_point deadline_;
};

}  // namespace orvell
