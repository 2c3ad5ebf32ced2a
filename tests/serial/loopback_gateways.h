#pragma once

#include <cstdint>
#include <string>

// Stand-ins for serial-to-Ethernet gateways on the loopback interface, to be
// named in a port folder's entries as tcp://127.0.0.1:PORT. Nothing leaves
// the machine.

// A TCP socket of its own; closes it.
class LoopbackSocket {
  public:
    LoopbackSocket() = default;
    explicit LoopbackSocket(int fd) : fd_(fd) {}
    LoopbackSocket(LoopbackSocket&& other) noexcept;
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
    ~LoopbackSocket();

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // The port it is bound to on 127.0.0.1.
    std::uint16_t port() const;
    // "tcp://127.0.0.1:PORT", as a gateway entry names it.
    std::string entry() const;

  private:
    int fd_ = -1;
};

// A gateway that accepts connections.
class LiveGateway {
  public:
    LiveGateway();
    std::string entry() const { return listener_.entry(); }
    // The next connection, waiting up to 30 s for it; invalid when none came.
    LoopbackSocket accept() const;

  private:
    LoopbackSocket listener_;
};

// A port where nothing listens: a connection is refused at once. The port
// stays bound, so no other listener takes it meanwhile.
class RefusingGateway {
  public:
    RefusingGateway();
    std::string entry() const { return bound_.entry(); }

  private:
    LoopbackSocket bound_;
};

// A listener whose backlog is full and who never accepts: a connection is
// neither accepted nor refused, it hangs.
class HangingGateway {
  public:
    HangingGateway();
    std::string entry() const { return listener_.entry(); }

  private:
    LoopbackSocket listener_;
    LoopbackSocket filler_;
};
