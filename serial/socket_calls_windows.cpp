/*
 * Carries out the socket calls with Winsock, which must be started before use and keeps its errors
 * apart from errno. openTcpSocket() starts it on demand, and the calls that take a descriptor rely
 * on that. Sockets travel as int, and handleOf() widens them again for each call.
 */
#include "serial/socket_calls.h"

#include <mstcpip.h>

#include <mutex>

namespace orvell {

namespace {

constexpr ULONG kKeepIdleMs = 5'000;
constexpr ULONG kKeepIntervalMs = 2'000;

SOCKET handleOf(int fd) {
    return static_cast<SOCKET>(fd);
}

}  // namespace

bool startSockets() {
    static std::once_flag once;
    static bool started = false;
    // Simultaneous first callers wait here for the one WSAStartup(). A failure is remembered too
    // and not tried again.
    std::call_once(once, [] {
        WSADATA data{};
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

int socketError() {
    return WSAGetLastError();
}

int timedOutError() {
    return WSAETIMEDOUT;
}

int unknownHostError() {
    return WSAHOST_NOT_FOUND;
}

int badEntryError() {
    return WSAEINVAL;
}

int openTcpSocket(int family) {
    if (!startSockets()) {
        return -1;
    }
    const SOCKET handle =
        WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (handle == INVALID_SOCKET) {
        return -1;
    }
    u_long nonBlocking = 1;
    if (ioctlsocket(handle, FIONBIO, &nonBlocking) != 0) {
        // closesocket() may replace the thread's last error, so the error of ioctlsocket() is kept
        // and put back for socketError().
        const int error = WSAGetLastError();
        closesocket(handle);
        WSASetLastError(error);
        return -1;
    }
    return static_cast<int>(handle);
}

bool connectUnderWay(int error) {
    // Winsock reports a non-blocking connect() under way with this code, where Linux has
    // EINPROGRESS.
    return error == WSAEWOULDBLOCK;
}

int finishConnect(int fd, int timeoutMs) {
    WSAPOLLFD wait{handleOf(fd), POLLOUT, 0};
    const int ready = WSAPoll(&wait, 1, timeoutMs);
    // 0 means the time ran out, a negative value that the wait itself failed.
    if (ready <= 0) {
        return ready == 0 ? WSAETIMEDOUT : WSAGetLastError();
    }
    int error = 0;
    int length = sizeof error;
    // Readiness alone does not prove a connection; SO_ERROR holds 0 or the error it ended with.
    if (getsockopt(handleOf(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) !=
        0) {
        return WSAGetLastError();
    }
    return error;
}

int tuneForRequests(int fd) {
    const BOOL on = TRUE;
    if (setsockopt(handleOf(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                   sizeof on) != 0) {
        return WSAGetLastError();
    }
    // Switched on, first probe after 5000 ms of silence, then one every 2000 ms. The structure has
    // no field for the number of probes.
    tcp_keepalive keepAlive{1, kKeepIdleMs, kKeepIntervalMs};
    DWORD returned = 0;
    if (WSAIoctl(handleOf(fd), SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0,
                 &returned, nullptr, nullptr) != 0) {
        return WSAGetLastError();
    }
    return 0;
}

void closeSocket(int fd) {
    closesocket(handleOf(fd));
}

}  // namespace orvell
