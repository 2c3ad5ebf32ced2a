/*
 * Opens the master end of a pseudo-terminal and keeps it non-blocking, so each method decides for
 * itself whether to wait, using poll, or to return at once. The constructor unlocks the slave and
 * records its path for others to open; the other methods work on the one master descriptor until
 * hangUp closes it.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace {

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // The slave cannot be opened until unlockpt has succeeded.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throwErrno("posix_openpt");
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        throwErrno("ptsname_r");
    }
    slavePath_ = name;
}

PseudoTerminal::~PseudoTerminal() {
    hangUp();
}

void PseudoTerminal::send(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (count >= 0) {
            done += static_cast<std::size_t>(count);
            continue;
        }
        // A full line gives EAGAIN, so wait up to 30 seconds for room, then retry from `done`:
        // after 4 of 10 bytes, the last 6.
        pollfd room{master_, POLLOUT, 0};
        if ((errno != EAGAIN && errno != EINTR) || poll(&room, 1, 30000) <= 0) {
            throwErrno("write to pseudo-terminal");
        }
    }
}

void PseudoTerminal::offer(const std::vector<std::uint8_t>& bytes) {
    // A short or failed write is dropped.
    [[maybe_unused]] const ssize_t ignored = ::write(master_, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> PseudoTerminal::receive(std::size_t count,
                                                  std::chrono::milliseconds limit) {
    std::vector<std::uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (bytes.size() < count) {
        // Recomputed each pass, so `limit` bounds the whole call; under 1 ms left truncates to 0
        // and ends it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{master_, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
            (ready.revents & POLLIN) == 0) {
            break;
        }
        std::uint8_t chunk[4096];
        const ssize_t got = ::read(master_, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        // A read takes whatever is waiting, so the result can exceed `count`.
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

std::size_t PseudoTerminal::pending() const {
    int count = 0;
    if (ioctl(master_, FIONREAD, &count) != 0) {
        throwErrno("FIONREAD");
    }
    return static_cast<std::size_t>(count);
}

termios PseudoTerminal::line() const {
    termios settings{};
    if (tcgetattr(master_, &settings) != 0) {
        throwErrno("tcgetattr");
    }
    return settings;
}

void PseudoTerminal::hangUp() {
    if (master_ >= 0) {
        ::close(master_);
        // Makes a second call, such as the destructor's, do nothing.
        master_ = -1;
    }
}
