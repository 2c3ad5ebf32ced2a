#pragma once

#include <string>

#include "sim/line_codes.h"
#include "sim/unique_fd.h"

namespace orvell::sim {

// Where the bus meets the master.
struct EndpointSpec {
    enum class Kind {
        // A pseudo-terminal of the bus's own, its slave side linked at `path` (e.g. a port
        // folder's COM1), for the master to open as its serial port.
        Link,
        // An existing serial device at `path`, e.g. an adapter wired to the master's.
        Device,
    };
    Kind kind = Kind::Link;
    std::string path;

    bool operator==(const EndpointSpec&) const = default;
};

// The open end of the line that the bus reads requests from and writes replies to.
class Endpoint {
  public:
    Endpoint() = default;
    Endpoint(Endpoint&& other) noexcept;
    Endpoint& operator=(Endpoint&& other) noexcept;
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;
    ~Endpoint() { close(); }

    // Opens the endpoint and sets its line to raw mode at `line`. For a link: a new
    // pseudo-terminal, its slave side kept open by the bus too (so the master can close and
    // reopen its port without hanging the line up), linked at the path; a symbolic link already
    // there is replaced, anything else is left alone and refused. Throws std::runtime_error.
    static Endpoint open(const EndpointSpec& spec, const LineSettings& line);

    bool isOpen() const { return io_.valid(); }
    // The descriptor the bus reads and writes: the pseudo-terminal's master side, or the device.
    int ioFd() const { return io_.get(); }
    // The descriptor whose settings are the line's: the slave side, where the master sets its
    // baud rate and parity, or the device.
    int lineFd() const { return line_.valid() ? line_.get() : io_.get(); }
    // The terminal the master opens: /dev/pts/N, or the device.
    const std::string& device() const { return device_; }

    // Closes the bus's side (the master's port of a pseudo-terminal sees a hang-up) and removes
    // the link, if it still points at this pseudo-terminal.
    void close();

  private:
    UniqueFd io_;
    UniqueFd line_;
    std::string device_;
    std::string link_;
};

}  // namespace orvell::sim
