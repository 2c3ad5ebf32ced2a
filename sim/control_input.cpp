/*
 * Reads the control input in chunks and cuts it into lines, keeping an unfinished line in partial_
 * from one call to the next. Once a read reports the end or fails for good, ended_ makes fd()
 * return -1, so the caller stops waiting on it.
 */
#include "sim/control_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orvell::sim {

namespace {

// No command is anywhere near as long; a longer line is garbage and is cut, so that an input
// without line ends cannot grow without bound.
constexpr std::size_t kLongestLine = 4096;

}  // namespace

ControlInput::ControlInput(const std::string& path) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
        return;
    }
    struct stat status {};
    // A path that stat cannot read counts as no FIFO; the open below then reports the error.
    const bool fifo = stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
    owned_ = UniqueFd(::open(path.c_str(), (fifo ? O_RDWR : O_RDONLY) | O_CLOEXEC));
    if (!owned_.valid()) {
        throw std::runtime_error("cannot open the control input " + path + ": " +
                                 std::strerror(errno));
    }
    fd_ = owned_.get();
}

std::vector<std::string> ControlInput::readLines() {
    std::vector<std::string> lines;
    std::array<char, 1024> buffer{};
    const ssize_t count = read(fd_, buffer.data(), buffer.size());
    // An interrupted read, or one with nothing to give yet, is not the end of the input.
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return lines;
    }
    if (count <= 0) {
        ended_ = true;
        if (!partial_.empty()) {
            lines.push_back(std::exchange(partial_, {}));
        }
        return lines;
    }
    for (const char c : std::string_view(buffer.data(), static_cast<std::size_t>(count))) {
        if (c == '\n') {
            lines.push_back(std::exchange(partial_, {}));
        } else if (partial_.size() == kLongestLine) {
            // The byte that finds 4096 already held starts the next line, so the cut loses
            // nothing.
            lines.push_back(std::exchange(partial_, std::string(1, c)));
        } else {
            partial_ += c;
        }
    }
    return lines;
}

}  // namespace orvell::sim
