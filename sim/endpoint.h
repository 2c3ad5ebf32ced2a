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
        // A TCP port at `path` ("HOST:PORT"), where the master connects as to a
        // serial-to-Ethernet gateway in transparent mode. One master at a time.
        Listen,
        // A TCP port at `path` ("HOST:PORT"), where masters connect as to a Modbus TCP
        // gateway: MBAP frames in and out, RTU on the bus's line.
        ListenModbusTcp,
    };
    Kind kind = Kind::Link;
    std::string path;

    bool operator==(const EndpointSpec&) const = default;
};

// What a listening bus does with a connection that comes while it serves a master, as
// serial-to-Ethernet gateways variously do.
enum class BusyPolicy {
    // Accepts it and closes it at once: that master sees its line hang up.
    Close,
    // Stops listening while it serves a master, so that the connection is refused.
    Refuse,
    // Takes the new master and drops the one it served.
    Replace,
    // Serves every connection (a Modbus TCP gateway only): their requests share the line in
    // the order they come.
    Several,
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
    // Whether ioFd() is a listener, where each master's connection is accepted.
    bool listens() const { return listens_; }
    // Whether the masters that connect speak Modbus TCP to it.
    bool modbusTcp() const { return modbusTcp_; }
    // The descriptor the bus reads and writes: the pseudo-terminal's master side, or the device;
    // the listener when the bus listens.
    int ioFd() const { return io_.get(); }
    // The descriptor whose settings are the line's: the slave side, where the master sets its
    // baud rate and parity, or the device.
    int lineFd() const { return line_.valid() ? line_.get() : io_.get(); }
    // The terminal the master opens: /dev/pts/N, or the device; or, when the bus listens, the
    // address a master's gateway entry names: tcp://127.0.0.1:40731.
    const std::string& device() const { return device_; }

    // Closes the bus's side (the master's port of a pseudo-terminal sees a hang-up) and removes
    // the link, if it still points at this pseudo-terminal.
    void close();

    // A listening endpoint stops listening, so that connections are refused, and listens again
    // at the same address. listenAgain throws std::runtime_error when it cannot.
    void stopListening();
    void listenAgain();

  private:
    UniqueFd io_;
    UniqueFd line_;
    std::string device_;
    std::string link_;
    bool listens_ = false;
    bool modbusTcp_ = false;
};

}  // namespace orvell::sim
