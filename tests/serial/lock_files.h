#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

class PseudoTerminal;
class TestPortFolder;

// Lock files in a test's lock folder, as serial programs leave them.

// The usual ASCII form: the pid right-aligned in ten characters, a newline.
std::string lockText(pid_t pid);
// A pid that no process has: the kernel hands out only pids below pid_max.
pid_t pidOfNoProcess();
// The lock file of the pseudo-terminal's slave, /dev/pts/N: LCK..pts_N.
std::filesystem::path lockFileOf(const TestPortFolder& folder, const PseudoTerminal& pty);

void writeLockFile(const std::filesystem::path& file, const std::string& text);
// The file's text; nothing when there is no such file.
std::optional<std::string> lockFileText(const std::filesystem::path& file);
