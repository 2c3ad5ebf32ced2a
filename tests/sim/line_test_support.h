#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "sim/line_codes.h"
#include "sim/rtu_frame.h"

namespace orvell::sim::test {

using namespace std::chrono_literals;

// Waits are generous, for a loaded machine; a passing test never sits them out.
inline constexpr std::chrono::milliseconds kPatience = 10s;

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
  public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The master's end of the line, as a test drives it.
class TestPort {
  public:
    explicit TestPort(const std::string& path);
    // Takes over a descriptor that is already open.
    static TestPort adopt(int fd);
    TestPort(TestPort&& other) noexcept;
    TestPort(const TestPort&) = delete;
    TestPort& operator=(const TestPort&) = delete;
    ~TestPort();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool setLine(const LineSettings& settings);
    void write(const Bytes& bytes);
    // Reads until `count` bytes have come, or the patience runs out; returns what came.
    Bytes read(std::size_t count);
    // Whether the far end hung up within the patience.
    bool hungUp();

  private:
    TestPort() = default;
    int fd_ = -1;
};

// A master's connection to a bus listening on the loopback interface at `address`, as a
// gateway entry names it ("tcp://127.0.0.1:40731", "mbtcp://127.0.0.1:40731"); not open, with
// errno set, when the connection failed.
TestPort tryConnect(const std::string& address);

// Polls `condition` until it holds or the patience runs out.
bool eventually(const std::function<bool()>& condition);

}  // namespace orvell::sim::test
