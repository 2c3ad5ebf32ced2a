/*
 * Carries out the socket calls with BSD sockets, where errors are errno values and no start-up is
 * needed. finishConnect() completes a connect() on a descriptor from openTcpSocket() after
 * connectUnderWay() has accepted its error.
 */
#include "serial/socket_calls.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace orvell {

namespace {

// An idle connection whose peer has gone ends after 5 + 3 * 2 = 11 s.
constexpr int kKeepIdleS = 5;
constexpr int kKeepIntervalS = 2;
constexpr int kKeepCount = 3;
constexpr unsigned kUnacknowledgedLimitMs = 10'000;

// The size passed is that of the argument's own type, so each value must have the type its option
// expects: int, or unsigned for TCP_USER_TIMEOUT.
bool setOption(int fd, int level, int name, auto value) {
    return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

}  // namespace

bool startSockets() {
    return true;  // always ready
}

int socketError() {
    return errno;
}

int timedOutError() {
    return ETIMEDOUT;
}

int unknownHostError() {
    return EHOSTUNREACH;
}

int badEntryError() {
    return EINVAL;
}

int openTcpSocket(int family) {
    return socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
}

bool connectUnderWay(int error) {
    return error == EINPROGRESS;
}

int finishConnect(int fd, int timeoutMs) {
    pollfd wait{fd, POLLOUT, 0};
    const int ready = poll(&wait, 1, timeoutMs);
    if (ready <= 0) {
        return ready == 0 ? ETIMEDOUT : errno;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // The socket turns writable when connecting fails as well, so SO_ERROR has to tell: 0 for
    // connected, else the failure.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno;
    }
    return error;
}

int tuneForRequests(int fd) {
    const bool tuned = setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1) &&
                       setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1) &&
                       setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleS) &&
                       setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalS) &&
                       setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepCount) &&
                       setOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, kUnacknowledgedLimitMs);
    // The chain stops at the first option refused, so errno is still that call's; options set
    // before it stay set.
    return tuned ? 0 : errno;
}

void closeSocket(int fd) {
    ::close(fd);
}

}  // namespace orvell
