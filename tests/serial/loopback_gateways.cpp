/*
 * Plays the far end of TCP connections for the tests, on loopback ports that the kernel picks. A
 * gateway's behaviour comes from how far its socket is taken: bound only, listening with room, or
 * listening with its backlog already filled. The slow gateway adds a thread that waits, then
 * empties that backlog until the destructor stops it.
 */
#include "tests/serial/loopback_gateways.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

LoopbackSocket boundSocket() {
    LoopbackSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Port 0 lets the kernel choose a free port at bind; port() asks for it afterwards.
    const sockaddr_in address = loopback(0);
    if (!socket.valid() ||
        bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot bind a loopback socket");
    }
    return socket;
}

LoopbackSocket listening(int backlog) {
    LoopbackSocket socket = boundSocket();
    if (listen(socket.fd(), backlog) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    return socket;
}

}  // namespace

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

LoopbackSocket::~LoopbackSocket() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::uint16_t LoopbackSocket::port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

std::string LoopbackSocket::entry() const {
    return "tcp://127.0.0.1:" + std::to_string(port());
}

LiveGateway::LiveGateway() : listener_(listening(8)) {}

LoopbackSocket LiveGateway::accept(std::chrono::milliseconds wait) const {
    pollfd waiting{listener_.fd(), POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(wait.count())) != 1) {
        return LoopbackSocket{};
    }
    return LoopbackSocket(accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
}

RefusingGateway::RefusingGateway() : bound_(boundSocket()) {}

namespace {

// A backlog of 0 holds one connection that is not accepted; the filler takes it.
LoopbackSocket backlogFiller(const LoopbackSocket& listener) {
    LoopbackSocket filler(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopback(listener.port());
    if (!filler.valid() ||
        connect(filler.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot fill the backlog");
    }
    return filler;
}

}  // namespace

// The filler connects to the listener's port, so listener_ has to be declared, and thereby
// initialised, before filler_.
HangingGateway::HangingGateway() : listener_(listening(0)), filler_(backlogFiller(listener_)) {}

// The thread starts last, when the members that serve uses exist. It copies delay, as the
// parameter ends with the constructor.
SlowGateway::SlowGateway(std::chrono::milliseconds delay)
    : listener_(listening(0)),
      filler_(backlogFiller(listener_)),
      server_([this, delay] { serve(delay); }) {}

SlowGateway::~SlowGateway() {
    // Set before the join, or serve would never return. The sockets are destroyed only after the
    // thread has ended.
    stop_.store(true);
    server_.join();
}

void SlowGateway::serve(std::chrono::milliseconds delay) {
    const auto start = std::chrono::steady_clock::now();
    // Sleeping in 5 ms steps lets the destructor cut a long delay short.
    while (!stop_.load() && std::chrono::steady_clock::now() - start < delay) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (!stop_.load()) {
        pollfd waiting{listener_.fd(), POLLIN, 0};
        if (poll(&waiting, 1, 20) == 1) {
            // The filler's connection comes out first, which makes room for others. Keeping each
            // socket in accepted_ holds its connection open.
            accepted_.emplace_back(accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        }
    }
}

// The result can be longer than count: with count 1 and 12 bytes waiting, one recv takes all 12.
std::vector<std::uint8_t> receive(const LoopbackSocket& connection, std::size_t count,
                                  std::chrono::milliseconds limit) {
    std::vector<std::uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{connection.fd(), POLLIN, 0};
        if (poll(&waiting, 1, 10) != 1) {
            continue;
        }
        std::uint8_t chunk[256];
        const ssize_t got = recv(connection.fd(), chunk, sizeof chunk, 0);
        // Zero means that the peer has closed, a negative value an error; either way the bytes so
        // far are returned without waiting out the limit.
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

bool sendAll(const LoopbackSocket& connection, const std::vector<std::uint8_t>& bytes) {
    // With MSG_NOSIGNAL a closed peer gives -1, and so false, instead of a SIGPIPE that would end
    // the test process.
    return ::send(connection.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}
