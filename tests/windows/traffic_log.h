#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvell::test {

// The simulated bus's traffic log, read as it grows: one line a frame, the
// time, "rx" or "tx" and the bytes in hexadecimal.
class TrafficLog {
  public:
    explicit TrafficLog(std::filesystem::path path) : path_(std::move(path)) {}

    // Lines written so far: a mark to read from later.
    std::size_t lines() const;
    // The frames of one direction ("rx" or "tx") written after line `mark`.
    std::vector<std::vector<std::uint8_t>> framesSince(std::size_t mark,
                                                       const std::string& direction) const;

  private:
    std::vector<std::string> read() const;

    std::filesystem::path path_;
};

}  // namespace orvell::test
