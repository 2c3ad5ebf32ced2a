/*
 * Gives the tests the master's end of a line, a temporary folder and bounded waits. A serial
 * device and a loopback TCP connection both end up as a descriptor owned by a TestPort, so
 * reading, writing and hang-up checks are the same for both. Each wait fixes its deadline once,
 * kPatience ahead, so a trickle of bytes cannot stretch it.
 */
#include "tests/sim/line_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>
#include <utility>

#include "sim/serial_line.h"

namespace orvell::sim::test {

namespace {

// Clamped at zero because poll takes a negative timeout as waiting forever.
int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

}  // namespace

TempDir::TempDir() {
    // mkdtemp replaces the six X in place, so it needs a string it may write to, and path_ is
    // taken only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvell-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

TestPort::TestPort(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}

TestPort TestPort::adopt(int fd) {
    TestPort port;
    port.fd_ = fd;
    return port;
}

// Leaves -1 behind, so that only the new owner closes the descriptor.
TestPort::TestPort(TestPort&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TestPort::~TestPort() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool TestPort::setLine(const LineSettings& settings) {
    return orvell::sim::setLine(fd_, settings);
}

void TestPort::write(const Bytes& bytes) {
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("short write to the test port");
    }
}

Bytes TestPort::read(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    Bytes bytes;
    while (bytes.size() < count) {
        pollfd watch{fd_, POLLIN, 0};
        if (poll(&watch, 1, millisecondsLeft(deadline)) <= 0 || (watch.revents & POLLIN) == 0) {
            break;
        }
        std::uint8_t buffer[512];
        // Never takes more than is still wanted: with two replies of 7 bytes waiting, read(7)
        // leaves the second for the next call.
        const ssize_t got = ::read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

bool TestPort::hungUp() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        pollfd watch{fd_, POLLIN, 0};
        if (poll(&watch, 1, millisecondsLeft(deadline)) <= 0) {
            return false;
        }
        if ((watch.revents & POLLHUP) != 0) {
            return true;
        }
        // Bytes that arrive before the hang-up are read and thrown away. A closed TCP peer shows
        // as a read of zero bytes, which need not come with POLLHUP.
        std::uint8_t buffer[64];
        if (::read(fd_, buffer, sizeof buffer) == 0) {
            return true;
        }
    }
}

TestPort tryConnect(const std::string& address) {
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_port =
        htons(static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1))));
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback) != 0) {
        // close may overwrite errno, and callers look there for why the connection failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return TestPort::adopt(-1);
    }
    return TestPort::adopt(fd);
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The condition is tried before the clock is looked at, so it is checked at least once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace orvell::sim::test
