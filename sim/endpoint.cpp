/*
 * Opens the bus's end of the line as a listening socket, an existing serial device, or a new
 * pseudo-terminal reached through a symbolic link. open fills an Endpoint step by step and throws
 * std::runtime_error on failure, when the destructor of the half-filled object releases what it
 * already holds. The methods share device_: listenAgain takes its address from it, and close
 * compares the link with it before removing the link.
 */
#include "sim/endpoint.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "sim/serial_line.h"
#include "sim/tcp_listener.h"

namespace orvell::sim {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// Points `link` at `target`, replacing an earlier symbolic link in one step.
void linkAt(const fs::path& link, const std::string& target) {
    std::error_code error;
    if (!link.parent_path().empty()) {
        fs::create_directories(link.parent_path(), error);
        if (error) {
            fail("cannot create " + link.parent_path().string(), error.value());
        }
    }
    // The link itself is examined, not its target, so a link left dangling by a vanished terminal
    // is still recognised and replaced.
    const auto status = fs::symlink_status(link, error);
    if (fs::exists(status) && !fs::is_symlink(status)) {
        throw std::runtime_error(link.string() + " exists and is not a symbolic link; left alone");
    }
    // The new link is made under a temporary name in the same directory and renamed over the old
    // one, so the path is never missing in between. The process id keeps two running processes
    // from sharing that name.
    const fs::path temporary = link.string() + ".new-" + std::to_string(getpid());
    fs::remove(temporary, error);
    fs::create_symlink(target, temporary, error);
    if (!error) {
        fs::rename(temporary, link, error);
    }
    if (error) {
        fs::remove(temporary);
        fail("cannot link " + link.string(), error.value());
    }
}

void setNonblocking(int fd) {
    // The present flags are read first because F_SETFL replaces the whole set.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        fail("cannot make the line non-blocking", errno);
    }
}

}  // namespace

Endpoint::Endpoint(Endpoint&& other) noexcept
    : io_(std::move(other.io_)),
      line_(std::move(other.line_)),
      device_(std::move(other.device_)),
      link_(std::move(other.link_)),
      listens_(other.listens_),
      modbusTcp_(other.modbusTcp_) {
    // A moved-from string may keep its text, so it is cleared explicitly; otherwise the destructor
    // of the source could still act on a link that now belongs to this object.
    other.link_.clear();
}

Endpoint& Endpoint::operator=(Endpoint&& other) noexcept {
    if (this != &other) {
        // What this object held is released first, while link_ and device_ still describe its own
        // link.
        close();
        io_ = std::move(other.io_);
        line_ = std::move(other.line_);
        device_ = std::move(other.device_);
        link_ = std::exchange(other.link_, {});
        listens_ = other.listens_;
        modbusTcp_ = other.modbusTcp_;
    }
    return *this;
}

Endpoint Endpoint::open(const EndpointSpec& spec, const LineSettings& line) {
    Endpoint endpoint;
    if (spec.kind == EndpointSpec::Kind::Listen ||
        spec.kind == EndpointSpec::Kind::ListenModbusTcp) {
        endpoint.modbusTcp_ = spec.kind == EndpointSpec::Kind::ListenModbusTcp;
        // listenAt also fills device_, from which listenAgain later recovers the address.
        endpoint.io_ =
            listenAt(spec.path, endpoint.modbusTcp_ ? kModbusTcpScheme : kTransparentScheme,
                     endpoint.device_);
        endpoint.listens_ = true;
        return endpoint;
    }
    if (spec.kind == EndpointSpec::Kind::Device) {
        // Non-blocking from the start: a modem line must not wait for its carrier here.
        endpoint.io_ =
            UniqueFd(::open(spec.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!endpoint.io_.valid()) {
            fail("cannot open " + spec.path, errno);
        }
        if (!setLine(endpoint.io_.get(), line)) {
            throw std::runtime_error(spec.path + " is no serial line that takes raw mode");
        }
        endpoint.device_ = spec.path;
        return endpoint;
    }
    endpoint.io_ = UniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!endpoint.io_.valid() || grantpt(endpoint.io_.get()) != 0 ||
        unlockpt(endpoint.io_.get()) != 0) {
        fail("cannot open a pseudo-terminal", errno);
    }
    std::array<char, 128> name{};
    if (ptsname_r(endpoint.io_.get(), name.data(), name.size()) != 0) {
        fail("cannot name the pseudo-terminal", errno);
    }
    endpoint.device_ = name.data();
    endpoint.line_ = UniqueFd(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!endpoint.line_.valid()) {
        fail("cannot open " + endpoint.device_, errno);
    }
    if (!setLine(endpoint.line_.get(), line)) {
        throw std::runtime_error("cannot set up " + endpoint.device_);
    }
    // Only the bus's side becomes non-blocking; the descriptor in line_ keeps its mode.
    setNonblocking(endpoint.io_.get());
    // Linking comes last, so a master that follows the path finds a terminal already set up. link_
    // is set only after that succeeds, so a failed open leaves close no link to remove.
    linkAt(spec.path, endpoint.device_);
    endpoint.link_ = spec.path;
    return endpoint;
}

void Endpoint::stopListening() {
    // device_, listens_ and modbusTcp_ stay as they are, because listenAgain needs them; isOpen()
    // is false meanwhile.
    io_.reset();
}

void Endpoint::listenAgain() {
    std::string address;
    io_ =
        listenAt(hostPortOf(device_), modbusTcp_ ? kModbusTcpScheme : kTransparentScheme, address);
}

void Endpoint::close() {
    io_.reset();
    line_.reset();
    if (!link_.empty()) {
        std::error_code error;
        // If the path has since been pointed at another terminal, the link is left in place. The
        // comparison needs device_, which is therefore cleared only afterwards.
        if (fs::read_symlink(link_, error) == device_ && !error) {
            fs::remove(link_, error);
        }
        link_.clear();
    }
    device_.clear();
    listens_ = false;
    modbusTcp_ = false;
}

}  // namespace orvell::sim
