/*
 * Runs a mosquitto broker on a loopback port, from a configuration written into a folder that also
 * takes its persistent data and output. The constructor picks the port and writes the file once;
 * start() launches the process and returns when a connection succeeds. After stop(), another
 * start() uses the same port, configuration and stored data.
 */
#include "tests/support/mosquitto_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/child_process.h"

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool takesConnections(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

}  // namespace

// Binding to port 0 makes the system choose a port, which getsockname reads back. The socket is
// closed before the return so that the broker can bind the port itself.
std::uint16_t freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("no free port on the loopback interface");
    }
    close(fd);
    return ntohs(address.sin_port);
}

MosquittoBroker::MosquittoBroker(std::filesystem::path folder, std::string extraConfig,
                                 bool startNow)
    : folder_(std::move(folder)), port_(freeLoopbackPort()) {
    std::filesystem::create_directories(folder_);
    std::ofstream config(folder_ / "mosquitto.conf");
    // Started as root, mosquitto becomes this user; it stays the test's own, so that it
    // reads and writes the test's folder.
    const passwd* user = getpwuid(geteuid());
    // A non-empty extraConfig replaces the allow_anonymous line, so it has to settle access
    // itself.
    config << "listener " << port_ << " 127.0.0.1\n"
           << "user " << (user != nullptr ? user->pw_name : "root") << "\n"
           << "persistence true\n"
           << "persistence_location " << folder_.string() << "/\n"
           // A subscriber that lags gets every message, however many.
           << "max_queued_messages 0\n"
           << (extraConfig.empty() ? "allow_anonymous true\n" : extraConfig);
    // Closing flushes the text to disk before mosquitto reads it.
    config.close();
    if (startNow) {
        start();
    }
}

// A broker still running here is ended by ChildProcess's destructor, with SIGKILL rather than the
// SIGTERM of stop().
MosquittoBroker::~MosquittoBroker() = default;

void MosquittoBroker::start() {
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/sbin/mosquitto", "-c", (folder_ / "mosquitto.conf").string()},
        folder_ / "broker-out.txt", folder_ / "broker-err.txt");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A started process may not be listening yet, so only an accepted connection counts as ready.
    while (!takesConnections(port_)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("mosquitto does not take connections on port " +
                                     std::to_string(port_));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void MosquittoBroker::stop() {
    if (process_) {
        // SIGTERM lets mosquitto save its persistent data; exitStatus() waits up to ten seconds,
        // and reset() kills a process that outlasts that.
        kill(process_->pid(), SIGTERM);
        process_->exitStatus();
        process_.reset();
    }
}
