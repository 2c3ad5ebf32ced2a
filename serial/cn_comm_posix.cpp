// The serial class on Linux: a tty device or a gateway's socket, watched with poll().
#include "serial/cn_comm.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "serial/cn_comm_shared.h"
#include "serial/line_termios.h"
#include "serial/port_lock.h"

namespace {

constexpr std::size_t kReadChunk = 4096;

// The flock keeps out every other opener that asks for it, even root, and a
// device another opener made exclusive is refused; our own TIOCEXCL then keeps
// out the programs that do not ask. Returns 0 or the errno.
int claimExclusively(int fd) {
    if (const int error = orvell::lockOpenDevice(fd); error != 0) {
        return error;
    }
    return ioctl(fd, TIOCEXCL) == 0 ? 0 : errno;
}

}  // namespace

struct CnComm::Impl : CnComm::Shared {
    // The descriptor is set and cleared on the owner's thread, under the write
    // lock and while no watcher runs, so a writer on another thread never uses
    // a descriptor that is being closed.
    std::mutex writeLock;
    int fd = -1;
    int wakeFd = -1;                   // eventfd that wakes the watcher
    bool socket = false;               // fd is a gateway's connection; under writeLock
    std::vector<std::uint8_t> unsent;  // written but not yet taken by the kernel; under writeLock
    orvell::LockFile lockFile;         // owner's thread only

    std::atomic<bool> stopping{false};
    std::thread watcher;

    void wakeWatcher() const { eventfd_write(wakeFd, 1); }
    void wakeForHold() override {
        std::lock_guard guard(writeLock);
        if (wakeFd >= 0) {
            wakeWatcher();
        }
    }
    std::size_t heldBySystem() override {
        std::lock_guard guard(writeLock);
        int count = 0;
        if (fd < 0 || ioctl(fd, FIONREAD, &count) != 0) {
            return 0;
        }
        return static_cast<std::size_t>(std::max(count, 0));
    }

    bool adopt(int openFd, bool isSocket);
    bool openDevice(const std::filesystem::path& device);
    ssize_t put(const std::uint8_t* bytes, std::size_t count) const;
    void sendToLine(const std::uint8_t* bytes, std::size_t count) override;
    void watch(int portNumber);
    short portEvents();
    bool takeArrived(int portNumber);
    void flushUnsent();
    void forgetLine();
    void close();
};

// Takes the open device or connection as the port's, with a watcher wake-up of its own.
bool CnComm::Impl::adopt(int openFd, bool isSocket) {
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int error = errno;
        ::close(openFd);
        return fail(error);
    }
    std::lock_guard guard(writeLock);
    fd = openFd;
    wakeFd = wake;
    socket = isSocket;
    return true;
}

// A connection is written with send(), so that one the gateway has closed
// fails with EPIPE instead of raising SIGPIPE. Under writeLock.
ssize_t CnComm::Impl::put(const std::uint8_t* bytes, std::size_t count) const {
    return socket ? ::send(fd, bytes, count, MSG_NOSIGNAL) : ::write(fd, bytes, count);
}

void CnComm::Impl::sendToLine(const std::uint8_t* bytes, std::size_t count) {
    std::lock_guard guard(writeLock);
    if (fd < 0 || lineLost.load() || count == 0) {
        return;
    }
    if (!unsent.empty()) {
        // Behind what is still waiting, so that frames leave in order.
        unsent.insert(unsent.end(), bytes, bytes + count);
        return;
    }
    const ssize_t taken = put(bytes, count);
    std::size_t done = 0;
    if (taken >= 0) {
        done = static_cast<std::size_t>(taken);
    } else if (errno != EAGAIN && errno != EINTR) {
        return;  // the line is gone; the watcher notices the hang-up
    }
    if (done < count) {
        unsent.assign(bytes + done, bytes + count);
        wakeWatcher();  // to wait for room on the line as well
    }
}

// The watcher sleeps in poll() until bytes arrive, the line has room for
// queued bytes, Close() or Write() wakes it, or a Modbus TCP request's hold
// has passed.
void CnComm::Impl::watch(int portNumber) {
    bool lost = false;
    for (;;) {
        // Once the far end has hung up the port is left out: poll() would
        // report the hang-up again at once, forever.
        std::array<pollfd, 2> fds{{{wakeFd, POLLIN, 0}, {lost ? -1 : fd, portEvents(), 0}}};
        const int ready = poll(fds.data(), fds.size(), static_cast<int>(sleepLimit().count()));
        if (ready < 0) {
            continue;  // interrupted by a signal
        }
        if (ready == 0) {
            sendDue();
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            eventfd_t ignored = 0;
            eventfd_read(wakeFd, &ignored);
            if (stopping.load()) {
                return;
            }
        }
        const short events = fds[1].revents;
        bool hungUp = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if ((events & POLLIN) != 0 && !takeArrived(portNumber)) {
            hungUp = true;
        }
        if ((events & POLLOUT) != 0) {
            flushUnsent();
        }
        if (hungUp) {
            lost = true;
            forgetLine();
            tellLineLost(portNumber);
        }
    }
}

short CnComm::Impl::portEvents() {
    std::lock_guard guard(writeLock);
    return static_cast<short>(unsent.empty() ? POLLIN : POLLIN | POLLOUT);
}

// Takes one read's worth into the receive buffer and tells the notification
// window. False when the line has gone (end of file or a read error).
bool CnComm::Impl::takeArrived(int portNumber) {
    std::array<std::uint8_t, kReadChunk> chunk{};
    const ssize_t count = ::read(fd, chunk.data(), chunk.size());
    if (count < 0) {
        return errno == EAGAIN || errno == EINTR;
    }
    if (count == 0) {
        return false;
    }
    takeFromLine(chunk.data(), static_cast<std::size_t>(count), portNumber);
    return true;
}

void CnComm::Impl::flushUnsent() {
    std::lock_guard guard(writeLock);
    const ssize_t taken = put(unsent.data(), unsent.size());
    if (taken >= 0) {
        unsent.erase(unsent.begin(), unsent.begin() + taken);
    } else if (errno != EAGAIN && errno != EINTR) {
        unsent.clear();
    }
}

// After a hang-up writes are dropped until the port is closed and opened again.
void CnComm::Impl::forgetLine() {
    std::lock_guard guard(writeLock);
    lineLost.store(true);
    unsent.clear();
}

void CnComm::Impl::close() {
    if (watcher.joinable()) {
        stopping.store(true);
        wakeWatcher();
        // The watcher never blocks anywhere but in poll(), so it leaves at once.
        watcher.join();
        stopping.store(false);
    }
    {
        std::lock_guard guard(writeLock);
        if (fd >= 0) {
            if (!socket) {
                // The exclusive flag belongs to the terminal, not to our
                // descriptor: where the terminal outlives it (a pseudo-terminal
                // whose far end stays open) the next opener would find the port
                // still taken.
                ioctl(fd, TIOCNXCL);
                tcflush(fd, TCIOFLUSH);  // so that close() does not wait for output to drain
            }
            ::close(fd);
            ::close(wakeFd);
        }
        fd = -1;
        wakeFd = -1;
        socket = false;
        lineLost.store(false);
        unsent.clear();
    }
    lockFile.release();
    dropGateway();
    dropReceived();
}

// Opens a tty device exclusively, with its lock file.
bool CnComm::Impl::openDevice(const std::filesystem::path& device) {
    // The lock file first, as other serial programs do, so that a port they
    // hold is not even opened. Where the lock folder cannot be written the
    // port opens all the same, guarded by flock and TIOCEXCL alone: a
    // technician without rights to the folder must still get to the bus.
    orvell::LockFile lock;
    if (lock.take(orvell::lockFolder(), device) == orvell::LockFile::Outcome::HeldByAnother) {
        return fail(EBUSY);
    }
    // Non-blocking, so that neither opening nor any later read or write waits.
    const int opened = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        return fail(errno);
    }
    if (const int error = claimExclusively(opened); error != 0) {
        ::close(opened);
        return fail(error);
    }
    if (!adopt(opened, false)) {
        return false;
    }
    lockFile = std::move(lock);
    return true;
}

CnComm::CnComm() : impl_(std::make_unique<Impl>()) {}

CnComm::~CnComm() {
    Close();
}

CnComm::Shared& CnComm::shared() const {
    return *impl_;
}

bool CnComm::Open() {
    Close();
    impl_->lastProblem.clear();
    const Shared::Target target = impl_->findTarget();
    switch (target.kind) {
        case Shared::Target::Kind::OutOfRange:
            return impl_->fail(EINVAL);
        case Shared::Target::Kind::Missing:
            return impl_->fail(ENOENT);
        case Shared::Target::Kind::Gateway:
            if (target.gateway.fd < 0) {
                return impl_->failGateway(target.gateway);
            }
            impl_->takeGateway(target);
            return impl_->adopt(target.gateway.fd, true);
        case Shared::Target::Kind::Device:
            return impl_->openDevice(target.device);
    }
    return false;
}

bool CnComm::Setup() {
    if (!IsOpen()) {
        return impl_->fail(EBADF);
    }
    if (impl_->gatewayLine) {
        return true;  // a fresh connection, and no line of ours to set
    }
    termios line{};
    if (tcgetattr(impl_->fd, &line) != 0) {
        return impl_->fail(errno);
    }
    // Raw 8-bit bytes, no flow control, modem lines ignored; a read returns
    // what has arrived, and with O_NONBLOCK returns at once when nothing has.
    cfmakeraw(&line);
    line.c_cflag |= CLOCAL | CREAD;
    line.c_cflag &= ~CRTSCTS;
    line.c_iflag &= ~(IXON | IXOFF | IXANY);
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    if (tcsetattr(impl_->fd, TCSANOW, &line) != 0 || tcflush(impl_->fd, TCIOFLUSH) != 0) {
        return impl_->fail(errno);
    }
    return true;
}

bool CnComm::BeginThread() {
    if (!IsOpen()) {
        return impl_->fail(EBADF);
    }
    if (impl_->watcher.joinable()) {
        return true;
    }
    try {
        impl_->watcher = std::thread(&Impl::watch, impl_.get(), impl_->port);
    } catch (const std::system_error& e) {
        return impl_->fail(e.code().value());
    }
    return true;
}

bool CnComm::IsOpen() const {
    return impl_->fd >= 0;
}

bool CnComm::GetState(LineSettings& settings) const {
    if (!IsOpen()) {
        return impl_->fail(EBADF);
    }
    if (impl_->gatewayLine) {
        settings = *impl_->gatewayLine;
        return true;
    }
    termios line{};
    if (tcgetattr(impl_->fd, &line) != 0) {
        return impl_->fail(errno);
    }
    settings = orvell::settingsFromTermios(line);
    return true;
}

bool CnComm::SetState(const LineSettings& settings) {
    if (!IsOpen()) {
        return impl_->fail(EBADF);
    }
    if (impl_->gatewayLine) {
        *impl_->gatewayLine = settings;
        return true;
    }
    const std::optional<termios> line = orvell::termiosFromSettings(settings);
    if (!line) {
        return impl_->fail(EINVAL);
    }
    if (!applyLine(impl_->fd, *line)) {
        return impl_->fail(errno);
    }
    // A driver may take a speed it cannot produce and quietly keep another;
    // that is a failure, not a success at the wrong speed.
    termios applied{};
    if (tcgetattr(impl_->fd, &applied) != 0) {
        return impl_->fail(errno);
    }
    if (cfgetospeed(&applied) != cfgetospeed(&*line)) {
        return impl_->fail(EINVAL);
    }
    return true;
}

bool CnComm::applyLine(int fd, const termios& line) {
    return tcsetattr(fd, TCSANOW, &line) == 0;
}

void CnComm::Close() {
    impl_->close();
}
