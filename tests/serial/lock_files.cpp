/*
 * Builds the name and text of serial lock files and writes and reads them directly, so that a test
 * can plant a lock or check one.
 */
#include "lock_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "pseudo_terminal.h"
#include "test_port_folder.h"

namespace fs = std::filesystem;

std::string lockText(pid_t pid) {
    char text[16];
    // The width pads on the left: pid 4321 becomes six spaces, 4321 and a newline, 11 characters
    // plus the terminating null.
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

pid_t pidOfNoProcess() {
    std::ifstream in("/proc/sys/kernel/pid_max");
    pid_t limit = 0;
    if (!(in >> limit) || limit <= 1) {
        throw std::runtime_error("cannot read /proc/sys/kernel/pid_max");
    }
    return limit;
}

fs::path lockFileOf(const TestPortFolder& folder, const PseudoTerminal& pty) {
    return folder.locks() / ("LCK..pts_" + fs::path(pty.slavePath()).filename().string());
}

void writeLockFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::optional<std::string> lockFileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // An empty file still opens and gives an empty string, not nullopt.
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
