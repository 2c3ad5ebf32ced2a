#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orvell::test {

// A program run as a process of its own, its standard output and error
// going to files of the test's own, read once it has ended.
class ChildProgram {
  public:
    // Starts `program` with `args`; in a process group of its own when
    // `ownGroup`, so that a console event can be sent to it alone.
    ChildProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 bool ownGroup = false);
    ~ChildProgram();  // ends a program still running
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return process_.hProcess != nullptr; }
    DWORD processId() const { return process_.dwProcessId; }
    // Waits until the program ends, a minute at most; its exit status, or -1.
    int wait();
    std::string out() const;
    std::string err() const;

  private:
    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
    PROCESS_INFORMATION process_{};
};

// The program `name` beside the running test's own executable.
std::filesystem::path besideThisProgram(const std::string& name);

}  // namespace orvell::test
