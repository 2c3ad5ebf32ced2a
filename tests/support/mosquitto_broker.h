#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class ChildProcess;

// Debian's mosquitto broker, started by a test on a free port of the loopback interface with a
// config file of the test's own in `folder` (never the system's service), persistence on, as
// a plant runs it. Stopped (SIGTERM, its state saved) and started again on the same port.
class MosquittoBroker {
  public:
    // `extraConfig`: lines added to the config, e.g. a password file.
    explicit MosquittoBroker(std::filesystem::path folder, std::string extraConfig = {},
                             bool startNow = true);
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Starts it and returns once it takes connections (throws when it does not in 10 s).
    void start();
    // Stops it as a service stops (SIGTERM), waiting for its end.
    void stop();

    std::uint16_t port() const { return port_; }
    std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

  private:
    std::filesystem::path folder_;
    std::uint16_t port_;
    std::unique_ptr<ChildProcess> process_;
};

// A port of the loopback interface that nothing listens on now.
std::uint16_t freeLoopbackPort();
