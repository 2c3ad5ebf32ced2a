#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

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

// What arrives on `connection` within `limit`, stopping once `count` bytes are in.
std::vector<std::uint8_t> receive(const LoopbackSocket& connection, std::size_t count,
                                  std::chrono::milliseconds limit = std::chrono::seconds(30));

// Sends all of `bytes` at once; false when the connection takes fewer.
bool sendAll(const LoopbackSocket& connection, const std::vector<std::uint8_t>& bytes);

// A gateway that accepts connections.
class LiveGateway {
  public:
    LiveGateway();
    std::string entry() const { return listener_.entry(); }
    // The next connection, waiting up to `wait` for it; invalid when none came.
    LoopbackSocket accept(std::chrono::milliseconds wait = std::chrono::seconds(30)) const;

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

// A gateway that starts accepting only after `delay`, as one behind a VPN or a
// cellular router may seem to: until then its backlog is full and a
// connection attempt waits (the system tries again after a second). Then it
// accepts every connection and holds it until it is destroyed.
class SlowGateway {
  public:
    explicit SlowGateway(std::chrono::milliseconds delay);
    ~SlowGateway();
    SlowGateway(const SlowGateway&) = delete;
    SlowGateway& operator=(const SlowGateway&) = delete;
    std::string entry() const { return listener_.entry(); }

  private:
    void serve(std::chrono::milliseconds delay);

    LoopbackSocket listener_;
    LoopbackSocket filler_;
    std::atomic<bool> stop_{false};
    std::vector<LoopbackSocket> accepted_;  // the server thread's
    std::thread server_;
};
