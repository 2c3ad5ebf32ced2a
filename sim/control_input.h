#pragma once

#include <string>
#include <vector>

#include "sim/unique_fd.h"

namespace orvell::sim {

// The lines of orvell-sim's control input: a file, a FIFO, or standard input ("-"), read as
// they come. A FIFO is held open for writing too, so that it does not end when a writer closes
// it and the next writer can go on; the others end at their end.
class ControlInput {
  public:
    // Throws std::runtime_error when the input cannot be opened.
    explicit ControlInput(const std::string& path);

    // The descriptor to wait on for more; -1 once the input has ended.
    int fd() const { return ended_ ? -1 : fd_; }
    // Reads what has come, once the descriptor is readable. Returns the lines it completes;
    // the rest of the input, when it ends; a line that runs past 4096 bytes, cut there.
    std::vector<std::string> readLines();

  private:
    UniqueFd owned_;
    int fd_ = -1;
    bool ended_ = false;
    std::string partial_;
};

}  // namespace orvell::sim
