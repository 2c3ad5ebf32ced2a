// The serial class on Windows: the system's COM port with overlapped I/O, or a
// gateway's socket, each watched by a thread that sleeps on events.
#include "serial/cn_comm.h"

#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "serial/cn_comm_shared.h"
#include "serial/line_dcb.h"
#include "serial/socket_calls.h"

namespace {

constexpr DWORD kReadChunk = 4096;

// A manual-reset event, closed when it goes.
class Event {
  public:
    Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

// One write under way: the bytes and the record of the operation stay put
// until the port has taken them.
struct PortWrite {
    OVERLAPPED overlapped{};
    Event done;
    std::vector<std::uint8_t> bytes;

    PortWrite(const std::uint8_t* data, std::size_t count) : bytes(data, data + count) {
        overlapped.hEvent = done.get();
    }
};

// Waits for an operation of `port` that was cancelled or has ended, so that
// its record may go.
void settle(HANDLE port, OVERLAPPED& operation) {
    DWORD ignored = 0;
    GetOverlappedResult(port, &operation, &ignored, TRUE);
}

// How a watcher's turn at the port ended.
enum class Turn {
    Done,      // the port has more to say later
    LineLost,  // the port failed (an adapter pulled out)
    Stopped,   // Close() stopped the watcher
};

SOCKET socketOf(int fd) {
    return static_cast<SOCKET>(fd);
}

// Sends what the socket takes of `count` bytes now, and how many that was; -1
// when the connection is gone. Winsock tells of room again (FD_WRITE) only
// after a send has found none (WSAEWOULDBLOCK): a send that takes part of the
// bytes is followed by another until one finds no room, or the rest would wait
// for a ready-to-write event that never comes.
int sendWhatFits(int fd, const std::uint8_t* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const int taken = ::send(socketOf(fd), reinterpret_cast<const char*>(bytes + done),
                                 static_cast<int>(count - done), 0);
        if (taken < 0) {
            return WSAGetLastError() == WSAEWOULDBLOCK ? static_cast<int>(done) : -1;
        }
        done += static_cast<std::size_t>(taken);
    }
    return static_cast<int>(done);
}

}  // namespace

struct CnComm::Impl : CnComm::Shared {
    // The port is set and cleared on the owner's thread, under the write lock
    // and while no watcher runs, so a writer on another thread never uses a
    // handle that is being closed.
    std::mutex writeLock;
    HANDLE device = INVALID_HANDLE_VALUE;           // a COM port; under writeLock
    int socket = -1;                                // a gateway's connection; under writeLock
    std::list<std::unique_ptr<PortWrite>> writing;  // handed to the COM port; under writeLock
    std::vector<std::uint8_t> unsent;  // written, not yet taken by the socket; under writeLock

    Event stop;  // set by Close() to end the watcher
    // Set by a Modbus TCP write, so that the watcher of a gateway looks at the hold again.
    Event holdChanged;

    void wakeForHold() override { SetEvent(holdChanged.get()); }
    std::size_t heldBySystem() override;
    std::thread watcher;

    bool isOpen() const { return device != INVALID_HANDLE_VALUE || socket >= 0; }

    void sendToLine(const std::uint8_t* bytes, std::size_t count) override;
    void writeToDevice(const std::uint8_t* bytes, std::size_t count);
    void writeToSocket(const std::uint8_t* bytes, std::size_t count);
    void watchDevice(int portNumber);
    Turn read(std::uint8_t* into, DWORD wanted, DWORD& count);
    Turn awaitOperation(OVERLAPPED& operation, DWORD& count);
    void watchSocket(int portNumber);
    bool takeFromSocket(int portNumber);
    void flushUnsent();
    void forgetLine();
    void close();
};

void CnComm::Impl::sendToLine(const std::uint8_t* bytes, std::size_t count) {
    std::lock_guard guard(writeLock);
    if (!isOpen() || lineLost.load() || count == 0) {
        return;
    }
    if (device != INVALID_HANDLE_VALUE) {
        writeToDevice(bytes, count);
    } else {
        writeToSocket(bytes, count);
    }
}

// The port queues overlapped writes in the order they are made, so frames
// leave in order while each call returns at once. Under writeLock.
void CnComm::Impl::writeToDevice(const std::uint8_t* bytes, std::size_t count) {
    writing.remove_if([](const std::unique_ptr<PortWrite>& earlier) {
        return HasOverlappedIoCompleted(&earlier->overlapped);
    });
    auto next = std::make_unique<PortWrite>(bytes, count);
    if (next->done.get() == nullptr) {
        return;  // no event to wait on: the system is out of handles
    }
    if (WriteFile(device, next->bytes.data(), static_cast<DWORD>(count), nullptr,
                  &next->overlapped)) {
        return;
    }
    if (GetLastError() == ERROR_IO_PENDING) {
        writing.push_back(std::move(next));
    }
    // Any other failure: the line is gone, and the watcher notices.
}

// Under writeLock. What the socket does not take now waits for the watcher.
void CnComm::Impl::writeToSocket(const std::uint8_t* bytes, std::size_t count) {
    if (!unsent.empty()) {
        // Behind what is still waiting, so that frames leave in order.
        unsent.insert(unsent.end(), bytes, bytes + count);
        return;
    }
    const int taken = sendWhatFits(socket, bytes, count);
    if (taken < 0) {
        return;  // the connection is gone; the watcher notices
    }
    const auto done = static_cast<std::size_t>(taken);
    if (done < count) {
        // The socket tells the watcher when it has room again (FD_WRITE).
        unsent.assign(bytes + done, bytes + count);
    }
}

// The watcher sleeps in a read of one character until one arrives or Close()
// stops it, then takes what else the port holds with it. Each read asks for
// no more than has arrived or the next character, and with no read time-outs
// (see Setup()) it ends as soon as it has them.
void CnComm::Impl::watchDevice(int portNumber) {
    std::array<std::uint8_t, kReadChunk> chunk{};
    Turn turn = Turn::Done;
    while (turn == Turn::Done) {
        DWORD count = 0;
        turn = read(chunk.data(), 1, count);
        DWORD errors = 0;
        COMSTAT status{};
        if (turn == Turn::Done && !ClearCommError(device, &errors, &status)) {
            turn = Turn::LineLost;
        }
        if (turn == Turn::Done && status.cbInQue > 0) {
            DWORD more = 0;
            turn = read(chunk.data() + count, std::min<DWORD>(status.cbInQue, kReadChunk - count),
                        more);
            count += more;
        }
        if (count > 0) {
            takeFromLine(chunk.data(), count, portNumber);
        }
    }
    if (turn == Turn::LineLost) {
        forgetLine();
        tellLineLost(portNumber);
        WaitForSingleObject(stop.get(), INFINITE);
    }
}

// One overlapped read of `wanted` bytes; `count` says how many came.
Turn CnComm::Impl::read(std::uint8_t* into, DWORD wanted, DWORD& count) {
    const Event readDone;
    OVERLAPPED reading{};
    reading.hEvent = readDone.get();
    if (!ReadFile(device, into, wanted, nullptr, &reading) && GetLastError() != ERROR_IO_PENDING) {
        return Turn::LineLost;
    }
    return awaitOperation(reading, count);
}

// Waits until the port's operation ends, or until Close() stops the watcher;
// then the operation is cancelled, and waited for, since its record is ours.
Turn CnComm::Impl::awaitOperation(OVERLAPPED& operation, DWORD& count) {
    const std::array<HANDLE, 2> wakers{stop.get(), operation.hEvent};
    const DWORD woken =
        WaitForMultipleObjects(static_cast<DWORD>(wakers.size()), wakers.data(), FALSE, INFINITE);
    if (woken != WAIT_OBJECT_0 + 1) {
        CancelIoEx(device, &operation);
        settle(device, operation);
        return Turn::Stopped;
    }
    return GetOverlappedResult(device, &operation, &count, FALSE) ? Turn::Done : Turn::LineLost;
}

// The watcher of a gateway sleeps until the socket has bytes, has room for
// queued ones, or is closed by the gateway, or a Modbus TCP request's hold has
// passed, or until Close() stops it.
void CnComm::Impl::watchSocket(int portNumber) {
    const WSAEVENT ready = WSACreateEvent();
    bool lost = ready == WSA_INVALID_EVENT ||
                WSAEventSelect(socketOf(socket), ready, FD_READ | FD_WRITE | FD_CLOSE) != 0;
    while (!lost) {
        const std::array<HANDLE, 3> wakers{stop.get(), ready, holdChanged.get()};
        const std::chrono::milliseconds limit = sleepLimit();
        const DWORD woken = WaitForMultipleObjects(
            static_cast<DWORD>(wakers.size()), wakers.data(), FALSE,
            limit.count() < 0 ? INFINITE : static_cast<DWORD>(limit.count()));
        if (woken == WAIT_OBJECT_0 + 2) {
            ResetEvent(holdChanged.get());
            continue;
        }
        if (woken == WAIT_TIMEOUT) {
            sendDue();
            continue;
        }
        if (woken != WAIT_OBJECT_0 + 1) {
            break;
        }
        WSANETWORKEVENTS happened{};
        if (WSAEnumNetworkEvents(socketOf(socket), ready, &happened) != 0) {
            lost = true;
            break;
        }
        if ((happened.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0 && !takeFromSocket(portNumber)) {
            lost = true;
        }
        if ((happened.lNetworkEvents & FD_WRITE) != 0) {
            flushUnsent();
        }
        lost = lost || (happened.lNetworkEvents & FD_CLOSE) != 0;
    }
    if (lost) {
        forgetLine();
        tellLineLost(portNumber);
        WaitForSingleObject(stop.get(), INFINITE);
    }
    if (ready != WSA_INVALID_EVENT) {
        WSAEventSelect(socketOf(socket), nullptr, 0);
        WSACloseEvent(ready);
    }
}

// Reads what the socket holds. False when the gateway has closed the
// connection or it failed.
bool CnComm::Impl::takeFromSocket(int portNumber) {
    std::array<char, kReadChunk> chunk{};
    for (;;) {
        const int count = ::recv(socketOf(socket), chunk.data(), static_cast<int>(chunk.size()), 0);
        if (count < 0) {
            return WSAGetLastError() == WSAEWOULDBLOCK;
        }
        if (count == 0) {
            return false;
        }
        takeFromLine(reinterpret_cast<const std::uint8_t*>(chunk.data()),
                     static_cast<std::size_t>(count), portNumber);
    }
}

void CnComm::Impl::flushUnsent() {
    std::lock_guard guard(writeLock);
    if (unsent.empty()) {
        return;
    }
    const int taken = sendWhatFits(socket, unsent.data(), unsent.size());
    if (taken >= 0) {
        unsent.erase(unsent.begin(), unsent.begin() + taken);
    } else {
        unsent.clear();
    }
}

std::size_t CnComm::Impl::heldBySystem() {
    std::lock_guard guard(writeLock);
    if (device != INVALID_HANDLE_VALUE) {
        DWORD errors = 0;
        COMSTAT status{};
        return ClearCommError(device, &errors, &status) ? status.cbInQue : 0;
    }
    u_long count = 0;
    if (socket < 0 || ioctlsocket(socketOf(socket), FIONREAD, &count) != 0) {
        return 0;
    }
    return count;
}

// After a failure writes are dropped until the port is closed and opened again.
void CnComm::Impl::forgetLine() {
    std::lock_guard guard(writeLock);
    lineLost.store(true);
    unsent.clear();
}

void CnComm::Impl::close() {
    if (watcher.joinable()) {
        SetEvent(stop.get());
        // The watcher waits nowhere but on the stop event and its port, and
        // cancels its own wait, so it leaves at once.
        watcher.join();
        ResetEvent(stop.get());
    }
    {
        std::lock_guard guard(writeLock);
        if (device != INVALID_HANDLE_VALUE) {
            // Writes still under way are dropped, not waited for: a line that
            // does not drain must not hold up the close.
            PurgeComm(device, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR);
            for (const std::unique_ptr<PortWrite>& pending : writing) {
                CancelIoEx(device, &pending->overlapped);
                settle(device, pending->overlapped);
            }
            CloseHandle(device);
        }
        if (socket >= 0) {
            orvell::closeSocket(socket);
        }
        device = INVALID_HANDLE_VALUE;
        socket = -1;
        lineLost.store(false);
        writing.clear();
        unsent.clear();
    }
    dropGateway();
    dropReceived();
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
            return impl_->fail(ERROR_INVALID_PARAMETER);
        case Shared::Target::Kind::Missing:
            return impl_->fail(ERROR_FILE_NOT_FOUND);
        case Shared::Target::Kind::Gateway: {
            if (target.gateway.fd < 0) {
                return impl_->failGateway(target.gateway);
            }
            impl_->takeGateway(target);
            std::lock_guard guard(impl_->writeLock);
            impl_->socket = target.gateway.fd;
            return true;
        }
        case Shared::Target::Kind::Device:
            break;
    }
    // Not shared: a port another program holds is refused (ERROR_ACCESS_DENIED).
    const HANDLE port = CreateFileW(target.device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return impl_->fail(static_cast<int>(GetLastError()));
    }
    std::lock_guard guard(impl_->writeLock);
    impl_->device = port;
    return true;
}

bool CnComm::Setup() {
    if (!IsOpen()) {
        return impl_->fail(ERROR_INVALID_HANDLE);
    }
    if (impl_->gatewayLine) {
        return true;  // a fresh connection, and no line of ours to set
    }
    const HANDLE port = impl_->device;
    DCB line{};
    line.DCBlength = sizeof line;
    if (!GetCommState(port, &line)) {
        return impl_->fail(static_cast<int>(GetLastError()));
    }
    // 8-bit bytes, no flow control, modem lines ignored and held on, nothing
    // replaced or dropped, and an error does not stop the line.
    line.fBinary = TRUE;
    line.ByteSize = 8;
    // A parity outside the five the record knows is none: Wine reports one for
    // a pseudo-terminal whose kernel dropped the parity and kept its odd flag.
    if (line.Parity > SPACEPARITY) {
        line.Parity = NOPARITY;
    }
    line.fOutxCtsFlow = FALSE;
    line.fOutxDsrFlow = FALSE;
    line.fDtrControl = DTR_CONTROL_ENABLE;
    line.fDsrSensitivity = FALSE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fErrorChar = FALSE;
    line.fNull = FALSE;
    line.fRtsControl = RTS_CONTROL_ENABLE;
    line.fAbortOnError = FALSE;
    // No time-outs: a read ends when it has the bytes it asked for, a write
    // when the line has taken them.
    COMMTIMEOUTS timeouts{};
    const bool set = SetCommState(port, &line) && SetCommTimeouts(port, &timeouts) &&
                     PurgeComm(port, PURGE_TXCLEAR | PURGE_RXCLEAR);
    if (!set) {
        return impl_->fail(static_cast<int>(GetLastError()));
    }
    return true;
}

bool CnComm::BeginThread() {
    if (!IsOpen() || impl_->stop.get() == nullptr) {
        return impl_->fail(ERROR_INVALID_HANDLE);
    }
    if (impl_->watcher.joinable()) {
        return true;
    }
    try {
        if (impl_->gatewayLine) {
            impl_->watcher = std::thread(&Impl::watchSocket, impl_.get(), impl_->port);
        } else {
            impl_->watcher = std::thread(&Impl::watchDevice, impl_.get(), impl_->port);
        }
    } catch (const std::system_error& e) {
        return impl_->fail(e.code().value());
    }
    return true;
}

bool CnComm::IsOpen() const {
    return impl_->isOpen();
}

bool CnComm::GetState(LineSettings& settings) const {
    if (!IsOpen()) {
        return impl_->fail(ERROR_INVALID_HANDLE);
    }
    if (impl_->gatewayLine) {
        settings = *impl_->gatewayLine;
        return true;
    }
    DCB line{};
    line.DCBlength = sizeof line;
    if (!GetCommState(impl_->device, &line)) {
        return impl_->fail(static_cast<int>(GetLastError()));
    }
    settings = orvell::settingsFromDcb(line);
    return true;
}

bool CnComm::SetState(const LineSettings& settings) {
    if (!IsOpen()) {
        return impl_->fail(ERROR_INVALID_HANDLE);
    }
    if (impl_->gatewayLine) {
        *impl_->gatewayLine = settings;
        return true;
    }
    DCB current{};
    current.DCBlength = sizeof current;
    if (!GetCommState(impl_->device, &current)) {
        return impl_->fail(static_cast<int>(GetLastError()));
    }
    std::optional<DCB> line = orvell::dcbFromSettings(current, settings);
    if (!line) {
        return impl_->fail(ERROR_INVALID_PARAMETER);
    }
    if (!SetCommState(impl_->device, &*line)) {
        return impl_->fail(static_cast<int>(GetLastError()));
    }
    // A driver may take a speed it cannot produce and quietly keep another;
    // that is a failure, not a success at the wrong speed.
    DCB applied{};
    applied.DCBlength = sizeof applied;
    if (!GetCommState(impl_->device, &applied)) {
        return impl_->fail(static_cast<int>(GetLastError()));
    }
    if (applied.BaudRate != line->BaudRate) {
        return impl_->fail(ERROR_INVALID_PARAMETER);
    }
    return true;
}

void CnComm::Close() {
    impl_->close();
}
