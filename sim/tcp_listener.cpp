/*
 * Opens the TCP socket a listening bus serves, reports where it ended up, and takes masters'
 * connections from it. listenAt splits and resolves HOST:PORT, binds, then asks the socket for its
 * real address, so port 0 yields the port the system picked. hostPortOf strips the scheme from
 * that address, leaving text listenAt accepts again. Failures while setting up throw
 * std::runtime_error, whereas a failed accept throws nothing.
 */
#include "sim/tcp_listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace orvell::sim {

namespace {

// Room for a master that reconnects while the bus still holds its old connection.
constexpr int kBacklog = 4;

[[noreturn]] void fail(const std::string& what, const std::string& why) {
    throw std::runtime_error(what + ": " + why);
}

// Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:502" gives "::1" and
// "502". The brackets go because getaddrinfo takes the bare address.
std::pair<std::string, std::string> hostAndPort(const std::string& hostPort) {
    const auto colon = hostPort.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == hostPort.size()) {
        fail("cannot listen at '" + hostPort + "'", "give HOST:PORT");
    }
    std::string host = hostPort.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return {host, hostPort.substr(colon + 1)};
}

std::string gatewayAddressOf(int fd, std::string_view scheme) {
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        fail("cannot tell where the bus listens", std::strerror(errno));
    }
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> port{};
    // The numeric flags avoid a name lookup; the brackets put back around IPv6 below keep the port
    // separable.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&bound), length, host.data(), host.size(),
                    port.data(), port.size(), NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        fail("cannot tell where the bus listens", "no numeric address");
    }
    const std::string hostText = bound.ss_family == AF_INET6 ? "[" + std::string(host.data()) + "]"
                                                             : std::string(host.data());
    return std::string(scheme) + hostText + ":" + port.data();
}

}  // namespace

UniqueFd listenAt(const std::string& hostPort, std::string_view scheme, std::string& address) {
    const auto [host, port] = hostAndPort(hostPort);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
        fail("cannot listen at '" + hostPort + "'", gai_strerror(error));
    }
    // Frees the result list on every way out, the throws below included. Only its first entry is
    // tried.
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
    UniqueFd listener(
        socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int reuse = 1;
    // Reuse lets a bus that stops and starts again listen on its port at once,
    // while connections it closed still linger.
    if (!listener.valid() ||
        setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        bind(listener.get(), found->ai_addr, found->ai_addrlen) != 0 ||
        listen(listener.get(), kBacklog) != 0) {
        fail("cannot listen at '" + hostPort + "'", std::strerror(errno));
    }
    // Written only once the socket listens, so a throw from the steps above leaves the caller's
    // address unchanged.
    address = gatewayAddressOf(listener.get(), scheme);
    return listener;
}

std::string hostPortOf(const std::string& address) {
    const auto schemeEnd = address.find("://");
    return schemeEnd == std::string::npos ? address : address.substr(schemeEnd + 3);
}

// Linux does not pass the listener's non-blocking flag on to accepted sockets, so it is set here
// again. With no connection waiting, accept4 returns -1 at once, and that is what gets wrapped.
UniqueFd acceptConnection(int listenFd) {
    return UniqueFd(accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

}  // namespace orvell::sim
