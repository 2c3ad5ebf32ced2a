#include "serial/gateway_connect.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace orvell {

namespace {

using Clock = GatewayAttempt::Clock;
using Result = GatewayConnection::Result;

// A gateway that stops answering (power lost, cable pulled) is given up after
// about 11 s when idle (5 s, then 3 probes 2 s apart), and after 10 s when
// sent bytes stay unacknowledged; the watcher then sees the connection fail,
// as it sees an adapter pulled out.
constexpr int kKeepIdleS = 5;
constexpr int kKeepIntervalS = 2;
constexpr int kKeepCount = 3;
constexpr unsigned kUnacknowledgedLimitMs = 10'000;

bool setOption(int fd, int level, int name, auto value) {
    return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

bool tuneForRequests(int fd) {
    return setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1) &&
           setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1) &&
           setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleS) &&
           setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalS) &&
           setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepCount) &&
           setOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, kUnacknowledgedLimitMs);
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

// A connected socket, or -1 with the errno.
int connectTo(const SocketAddress& address, Clock::time_point deadline, int& error) {
    const int fd =
        socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            const int ready = poll(&wait, 1, millisecondsUntil(deadline));
            socklen_t length = sizeof error;
            if (ready <= 0) {
                error = ready == 0 ? ETIMEDOUT : errno;
            } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
        }
    } else {
        error = 0;
    }
    if (error == 0 && !tuneForRequests(fd)) {
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

GatewayConnection attempt(const GatewayAddress& gateway, Clock::time_point deadline,
                          const GatewayResolver& resolve) {
    const ResolvedGateway resolved = resolve(gateway);
    if (resolved.addresses.empty()) {
        return {Result::BadEntry, -1, EHOSTUNREACH, resolved.problem};
    }
    int error = ETIMEDOUT;
    for (const SocketAddress& address : resolved.addresses) {
        if (Clock::now() >= deadline) {
            break;
        }
        if (const int fd = connectTo(address, deadline, error); fd >= 0) {
            return {Result::Connected, fd, 0, {}};
        }
    }
    return {Result::NoAnswer, -1, error, std::system_category().message(error)};
}

void closeSocket(GatewayConnection& connection) {
    if (connection.fd >= 0) {
        ::close(connection.fd);
        connection.fd = -1;
    }
}

}  // namespace

struct GatewayAttempt::Shared {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;             // under lock
    bool abandoned = false;        // under lock
    GatewayConnection connection;  // under lock, once done
};

GatewayAttempt::GatewayAttempt(const GatewayAddress& gateway, Clock::time_point deadline,
                               GatewayResolver resolve)
    : shared_(std::make_shared<Shared>()), deadline_(deadline) {
    auto run = [shared = shared_, gateway, deadline, resolve = std::move(resolve)] {
        GatewayConnection connection = attempt(gateway, deadline, resolve);
        std::lock_guard guard(shared->lock);
        if (shared->abandoned) {
            closeSocket(connection);
            return;
        }
        shared->connection = std::move(connection);
        shared->done = true;
        shared->ended.notify_all();
    };
    try {
        std::thread(std::move(run)).detach();
    } catch (const std::system_error& e) {
        shared_->connection = {Result::NoAnswer, -1, e.code().value(), e.what()};
        shared_->done = true;
    }
}

GatewayAttempt::~GatewayAttempt() {
    std::lock_guard guard(shared_->lock);
    shared_->abandoned = true;
    closeSocket(shared_->connection);
}

GatewayConnection GatewayAttempt::wait() {
    std::unique_lock guard(shared_->lock);
    if (!shared_->ended.wait_until(guard, deadline_, [&] { return shared_->done; })) {
        return {Result::NoAnswer, -1, ETIMEDOUT, "no answer in time"};
    }
    return std::exchange(shared_->connection, {});
}

GatewayConnection connectGateway(const std::filesystem::path& entry,
                                 std::chrono::milliseconds limit) {
    const GatewayEntry gateway = readGatewayEntry(entry);
    if (!gateway.address) {
        return {Result::BadEntry, -1, EINVAL, gateway.problem};
    }
    return GatewayAttempt(*gateway.address, Clock::now() + limit).wait();
}

}  // namespace orvell
