#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A pseudo-terminal that stands in for a serial adapter: the tool opens the
// slave side (through a link in the port folder), the test plays the far end
// on the master side.
class PseudoTerminal {
  public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slavePath() const { return slavePath_; }

    // The far end sends; the bytes reach whoever has the slave open.
    void send(const std::vector<std::uint8_t>& bytes);
    // Sends what the line takes at once, without waiting for room.
    void offer(const std::vector<std::uint8_t>& bytes);
    // Whatever the far end has received within `limit`, stopping early once
    // `count` bytes are in.
    std::vector<std::uint8_t> receive(std::size_t count,
                                      std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Bytes that have reached the far end and that it has not taken yet.
    std::size_t pending() const;
    // The slave's line settings (the master shows the slave's termios).
    termios line() const;
    // The far end goes away, as when an adapter is pulled.
    void hangUp();

  private:
    int master_ = -1;
    std::string slavePath_;
};
