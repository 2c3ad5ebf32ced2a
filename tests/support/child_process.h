#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A child process started by a test, killed and reaped at the end if it still runs.
class ChildProcess {
  public:
    // Starts `args` (the program's path first) with its standard output and error going to
    // the given files.
    ChildProcess(std::vector<std::string> args, const std::filesystem::path& out,
                 const std::filesystem::path& err);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    // The exit status (128 + the signal for one that a signal ended) once the child has ended
    // within ten seconds; nothing otherwise.
    std::optional<int> exitStatus();

  private:
    pid_t pid_ = -1;
};
