/*
 * Runs a child process whose output and error go to two temporary files. The constructor creates
 * the files, hands their inheritable handles to the child and closes its own copies; out() and
 * err() read the files afresh on each call, so they also work while the child runs. A failed start
 * leaves process_ zeroed, which started(), wait() and the destructor rely on.
 */
#include "child_program.h"

#include <fstream>
#include <sstream>

namespace orvell::test {

namespace fs = std::filesystem;

namespace {

// Quoted as the C runtime splits a command line, for the arguments these tests pass (no quotes
// or trailing backslashes of their own).
std::wstring commandLine(const fs::path& program, const std::vector<std::string>& args) {
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (const std::string& arg : args) {
        line += L" \"" + fs::path(arg).wstring() + L"\"";
    }
    return line;
}

HANDLE inheritedFile(const fs::path& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Sharing for reading lets textOf open the file while the child still holds it for writing.
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string textOf(const fs::path& path) {
    std::ifstream file(path);  // text mode: line ends read as "\n"
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

ChildProgram::ChildProgram(const fs::path& program, const std::vector<std::string>& args,
                           bool ownGroup) {
    // The process id keeps test programs running at once apart, the counter the runs within one.
    static int runs = 0;
    const std::string stem =
        "orvell-child-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
    outFile_ = fs::temp_directory_path() / (stem + ".out");
    errFile_ = fs::temp_directory_path() / (stem + ".err");
    const HANDLE out = inheritedFile(outFile_);
    const HANDLE err = inheritedFile(errFile_);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    // CreateProcessW may write to its command line, so it needs a modifiable buffer.
    std::wstring line = commandLine(program, args);
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        ownGroup ? CREATE_NEW_PROCESS_GROUP : 0, nullptr, nullptr, &startup,
                        &process_)) {
        process_ = {};
    }
    // The child has inherited its own copies; one left open here would keep the destructor from
    // deleting the file.
    CloseHandle(out);
    CloseHandle(err);
}

ChildProgram::~ChildProgram() {
    if (started()) {
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 1);
            // TerminateProcess returns before the process is gone, and its open files could not be
            // removed until then.
            WaitForSingleObject(process_.hProcess, INFINITE);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    fs::remove(outFile_, ignored);
    fs::remove(errFile_, ignored);
}

int ChildProgram::wait() {
    DWORD status = 0;
    // A timeout also gives -1 but leaves the child running until the destructor ends it.
    if (!started() || WaitForSingleObject(process_.hProcess, 60'000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process_.hProcess, &status)) {
        return -1;
    }
    return static_cast<int>(status);
}

std::string ChildProgram::out() const {
    return textOf(outFile_);
}

std::string ChildProgram::err() const {
    return textOf(errFile_);
}

fs::path besideThisProgram(const std::string& name) {
    std::wstring own(MAX_PATH, L'\0');
    // The returned length cuts off the unused null padding.
    own.resize(GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size())));
    return fs::path(own).parent_path() / name;
}

}  // namespace orvell::test
