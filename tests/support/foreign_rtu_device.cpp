#include "tests/support/foreign_rtu_device.h"

#include <fcntl.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "modbus/crc.h"

namespace orvell::test {

namespace {

constexpr int kSilenceMs = 5;  // the gap that ends a frame
constexpr std::size_t kLongestFrame = 256;

int checked(int result, const char* what) {
    if (result < 0) {
        throw std::runtime_error(std::string("foreign device: ") + what + " failed");
    }
    return result;
}

}  // namespace

struct ForeignRtuDevice::State {
    ForeignDeviceOptions options;
    modbus_t* context = nullptr;
    modbus_mapping_t* map = nullptr;
    int master = -1;    // the pseudo-terminal's far end, or -1 over TCP
    int slave = -1;     // held open, so that the tool's closing does not hang the line up
    int listener = -1;  // over TCP
    int port = 0;
    int wake = -1;  // eventfd that ends the serving
    std::atomic<int> address{1};
    std::atomic<int> answered{0};
    std::atomic<int> ignored{0};
    std::thread server;

    void openPseudoTerminal();
    void listen();
    void serve();
    bool serveLine(int fd);           // false when the line went away or the device is stopping
    bool serveModbusTcp(int fd);      // the same, for a Modbus TCP client
    bool awaitRequest(int fd) const;  // false when the device is stopping
    std::vector<std::uint8_t> readFrame(int fd, bool& gone) const;
    void answer(int fd, const std::vector<std::uint8_t>& frame);
    void takeWrittenAddress();
};

void ForeignRtuDevice::State::openPseudoTerminal() {
    master = checked(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
    checked(grantpt(master), "grantpt");
    checked(unlockpt(master), "unlockpt");
    const std::string slavePath = ptsname(master);
    slave = checked(open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC), "open");
    termios line{};
    tcgetattr(slave, &line);
    cfmakeraw(&line);
    tcsetattr(slave, TCSANOW, &line);
    std::filesystem::create_directories(options.link.parent_path());
    std::filesystem::remove(options.link);
    std::filesystem::create_symlink(slavePath, options.link);
}

void ForeignRtuDevice::State::listen() {
    listener = checked(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(options.port);
    const int reuse = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    checked(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), "bind");
    checked(::listen(listener, 1), "listen");
    socklen_t length = sizeof local;
    checked(getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length), "getsockname");
    port = ntohs(local.sin_port);
}

// A frame is every byte until the line has been silent for kSilenceMs.
std::vector<std::uint8_t> ForeignRtuDevice::State::readFrame(int fd, bool& gone) const {
    std::vector<std::uint8_t> frame;
    for (;;) {
        std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {wake, POLLIN, 0}}};
        const int ready = poll(fds.data(), fds.size(), frame.empty() ? -1 : kSilenceMs);
        if (ready < 0) {
            continue;
        }
        if (fds[1].revents != 0) {
            gone = true;
            return {};
        }
        if (ready == 0) {
            return frame;
        }
        std::array<std::uint8_t, kLongestFrame> chunk{};
        const ssize_t count = read(fd, chunk.data(), chunk.size());
        if (count <= 0) {
            gone = true;
            return {};
        }
        frame.insert(frame.end(), chunk.begin(), chunk.begin() + count);
        if (frame.size() > kLongestFrame) {
            frame.clear();  // no Modbus frame is this long: noise
        }
    }
}

// libmodbus builds and sends the reply; an accepted change of the address register takes
// effect once the echo has gone out from the old address.
void ForeignRtuDevice::State::answer(int fd, const std::vector<std::uint8_t>& frame) {
    const bool whole =
        frame.size() >= 4 && crc16(frame.data(), frame.size() - 2) ==
                                 (frame[frame.size() - 2] | frame[frame.size() - 1] << 8);
    if (!whole || frame[0] != address.load()) {
        ++ignored;
        return;
    }
    modbus_set_socket(context, fd);
    // Counted before it goes out: a client that has its reply finds it counted.
    ++answered;
    modbus_reply(context, frame.data(), static_cast<int>(frame.size()), map);
    takeWrittenAddress();
}

void ForeignRtuDevice::State::takeWrittenAddress() {
    if (options.registers > 3) {
        const int written = map->tab_registers[3];
        if (written >= 1 && written <= 247 && written != address.load()) {
            address = written;
            modbus_set_slave(context, written);
        }
    }
}

bool ForeignRtuDevice::State::awaitRequest(int fd) const {
    for (;;) {
        std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {wake, POLLIN, 0}}};
        if (poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        return fds[1].revents == 0;
    }
}

// libmodbus reads the MBAP request whole; the unit id follows the six bytes before it.
bool ForeignRtuDevice::State::serveModbusTcp(int fd) {
    constexpr int kUnitId = 6;
    modbus_set_socket(context, fd);
    std::array<std::uint8_t, MODBUS_TCP_MAX_ADU_LENGTH> request{};
    while (awaitRequest(fd)) {
        const int length = modbus_receive(context, request.data());
        if (length < 0) {
            return false;
        }
        if (length <= kUnitId || request[kUnitId] != address.load()) {
            ++ignored;
            if (length > kUnitId && options.othersAnsweredWith0x0B) {
                modbus_reply_exception(context, request.data(), MODBUS_EXCEPTION_GATEWAY_TARGET);
            }
            continue;
        }
        if (answered.load() == 0) {
            std::this_thread::sleep_for(options.lateFirstReply);
        }
        ++answered;
        modbus_reply(context, request.data(), length, map);
        takeWrittenAddress();
    }
    return false;
}

namespace {

// The frames in bytes that came together: on a pseudo-terminal nothing holds requests apart
// as a line's wire time does, and a thread the machine has kept waiting finds several at
// once, so each whole frame (its CRC right) is cut off the front; what is left is one frame,
// whole or not.
std::vector<std::vector<std::uint8_t>> framesIn(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t begin = 0;
    for (std::size_t end = begin + 4; end < bytes.size(); ++end) {
        if (crc16(&bytes[begin], end - begin - 2) == (bytes[end - 2] | bytes[end - 1] << 8)) {
            frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                                bytes.begin() + static_cast<std::ptrdiff_t>(end));
            begin = end;
            end = begin + 3;  // the loop's step makes it the shortest frame
        }
    }
    frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.end());
    return frames;
}

}  // namespace

bool ForeignRtuDevice::State::serveLine(int fd) {
    for (;;) {
        bool gone = false;
        const std::vector<std::uint8_t> bytes = readFrame(fd, gone);
        if (gone) {
            return false;
        }
        for (const std::vector<std::uint8_t>& frame : framesIn(bytes)) {
            answer(fd, frame);
        }
    }
}

void ForeignRtuDevice::State::serve() {
    if (master >= 0) {
        serveLine(master);
        return;
    }
    for (;;) {
        std::array<pollfd, 2> fds{{{listener, POLLIN, 0}, {wake, POLLIN, 0}}};
        if (poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        if (options.modbusTcp) {
            serveModbusTcp(client);
        } else {
            serveLine(client);
        }
        close(client);
        eventfd_t stopping = 0;
        if (eventfd_read(wake, &stopping) == 0) {
            return;
        }
    }
}

ForeignRtuDevice::ForeignRtuDevice(const ForeignDeviceOptions& options)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = options;
    s.address = options.address;
    s.wake = checked(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd");
    // libmodbus opens and binds nothing: the line is handed over with modbus_set_socket.
    s.context = options.modbusTcp ? modbus_new_tcp("127.0.0.1", MODBUS_TCP_DEFAULT_PORT)
                                  : modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
    s.map = modbus_mapping_new(0, 0, options.registers,
                               static_cast<int>(options.inputRegisters.size()));
    if (s.context == nullptr || s.map == nullptr) {
        throw std::runtime_error("foreign device: libmodbus context failed");
    }
    modbus_set_slave(s.context, options.address);
    const std::uint16_t fill[5] = {0, 0, 0, options.address, 3};
    for (int i = 2; i < options.registers && i < 5; ++i) {
        s.map->tab_registers[i] = fill[i];
    }
    if (options.registers >= 2) {
        const auto bits = std::bit_cast<std::uint32_t>(options.value);
        s.map->tab_registers[0] = static_cast<std::uint16_t>(bits >> 16);
        s.map->tab_registers[1] = static_cast<std::uint16_t>(bits & 0xFFFFU);
    }
    std::copy(options.inputRegisters.begin(), options.inputRegisters.end(),
              s.map->tab_input_registers);
    if (options.link.empty()) {
        s.listen();
    } else {
        s.openPseudoTerminal();
    }
    s.server = std::thread(&State::serve, &s);
}

ForeignRtuDevice::~ForeignRtuDevice() {
    State& s = *state_;
    eventfd_write(s.wake, 1);
    s.server.join();
    if (!s.options.link.empty()) {
        std::filesystem::remove(s.options.link);
    }
    for (const int fd : {s.master, s.slave, s.listener, s.wake}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    modbus_mapping_free(s.map);
    modbus_free(s.context);
}

std::string ForeignRtuDevice::device() const {
    if (!state_->options.link.empty()) {
        return state_->options.link.string();
    }
    return (state_->options.modbusTcp ? "mbtcp" : "tcp") + std::string("://127.0.0.1:") +
           std::to_string(state_->port);
}

std::uint8_t ForeignRtuDevice::address() const {
    return static_cast<std::uint8_t>(state_->address.load());
}

int ForeignRtuDevice::answered() const {
    return state_->answered.load();
}

int ForeignRtuDevice::ignored() const {
    return state_->ignored.load();
}

}  // namespace orvell::test
