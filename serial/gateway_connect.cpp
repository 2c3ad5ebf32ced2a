/*
 * Makes a connection attempt on a detached thread and passes its outcome to the waiting caller
 * through a Shared record that both sides own. The thread resolves the host, tries its addresses
 * in order and stores the result under the lock. wait() takes that result out, or gives up at the
 * deadline. Whichever side comes last, the thread or the destructor, closes a socket nobody took.
 */
#include "serial/gateway_connect.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "serial/socket_calls.h"

namespace orvell {

namespace {

using Clock = GatewayAttempt::Clock;
using Result = GatewayConnection::Result;

int millisecondsUntil(Clock::time_point deadline) {
    // Rounded up, so that 0.4 ms left becomes 1 ms and not a wait that ends short of the deadline.
    // A deadline already past gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

// A connected socket, or -1 with the error. The gateway then sees each write
// at once, and the watcher sees a gateway that went silent fail, as it sees an
// adapter pulled out.
int connectTo(const SocketAddress& address, Clock::time_point deadline, int& error) {
    const int fd = openTcpSocket(address.storage.ss_family);
    if (fd < 0) {
        error = socketError();
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
        error = socketError();
        // A non-blocking connect normally reports that it is under way; finishConnect then
        // supplies the final error, 0 for success.
        if (connectUnderWay(error)) {
            error = finishConnect(fd, millisecondsUntil(deadline));
        }
    } else {
        error = 0;
    }
    if (error == 0) {
        error = tuneForRequests(fd);
    }
    if (error != 0) {
        closeSocket(fd);
        return -1;
    }
    return fd;
}

GatewayConnection attempt(const GatewayAddress& gateway, Clock::time_point deadline,
                          const GatewayResolver& resolve) {
    const ResolvedGateway resolved = resolve(gateway);
    if (resolved.addresses.empty()) {
        return {Result::BadEntry, -1, unknownHostError(), resolved.problem};
    }
    // Stands as the error when the deadline passes before the first address is tried.
    int error = timedOutError();
    for (const SocketAddress& address : resolved.addresses) {
        if (Clock::now() >= deadline) {
            break;
        }
        if (const int fd = connectTo(address, deadline, error); fd >= 0) {
            return {Result::Connected, fd, 0, {}};
        }
    }
    // Past the deadline the last error says little about the gateway, so the attempt counts as
    // unfinished rather than refused.
    const Result result = Clock::now() >= deadline ? Result::Unfinished : Result::NoAnswer;
    return {result, -1, error, std::system_category().message(error)};
}

void closeConnection(GatewayConnection& connection) {
    if (connection.fd >= 0) {
        closeSocket(connection.fd);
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
    // Everything is captured by value, since the thread may outlive both the GatewayAttempt and
    // the caller's arguments.
    auto run = [shared = shared_, gateway, deadline, resolve = std::move(resolve)] {
        GatewayConnection connection = attempt(gateway, deadline, resolve);
        std::lock_guard guard(shared->lock);
        // The destructor has already run, so no one else can close this socket.
        if (shared->abandoned) {
            closeConnection(connection);
            return;
        }
        shared->connection = std::move(connection);
        shared->done = true;
        shared->ended.notify_all();
    };
    try {
        std::thread(std::move(run)).detach();
    } catch (const std::system_error& e) {
        // No thread was started, so nothing else touches the record and the lock is not needed.
        // wait() then returns this failure at once.
        shared_->connection = {Result::NoAnswer, -1, e.code().value(), e.what()};
        shared_->done = true;
    }
}

GatewayAttempt::~GatewayAttempt() {
    std::lock_guard guard(shared_->lock);
    shared_->abandoned = true;
    closeConnection(shared_->connection);
}

GatewayConnection GatewayAttempt::wait() {
    std::unique_lock guard(shared_->lock);
    // The predicate is checked first, so a result that is already in is returned even when the
    // deadline has passed.
    if (!shared_->ended.wait_until(guard, deadline_, [&] { return shared_->done; })) {
        return {Result::Unfinished, -1, timedOutError(), "no answer in time"};
    }
    // Leaves an fd of -1 behind, so the destructor does not close the socket the caller now owns.
    return std::exchange(shared_->connection, {});
}

}  // namespace orvell
