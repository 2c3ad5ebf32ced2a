#include "serial/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

namespace fs = std::filesystem;

namespace orvell {

namespace {

constexpr char kLockFolderVariable[] = "ORVELL_LOCK_FOLDER";
constexpr char kSystemLockFolder[] = "/run/lock";
constexpr char kDeviceFolder[] = "/dev";
constexpr std::size_t kLockTextSize = 11;  // "%10d\n"
constexpr mode_t kLockFileMode = 0644;     // others must read the pid

enum class Holder { None, Live, Dead };

// Other programs name the lock after the device itself, not after a link to it.
fs::path lockFilePath(const fs::path& folder, const fs::path& device) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(device, error);
    return folder / lockFileName(error ? device : resolved);
}

// The pid of "      1234\n": blanks, digits, then only blanks and line ends.
std::optional<pid_t> pidIn(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), pid);
    const std::string_view rest(end, text.data() + text.size() - end);
    if (error != std::errc{} || pid <= 0 ||
        rest.find_first_not_of(" \n") != std::string_view::npos) {
        return std::nullopt;
    }
    return pid;
}

bool processAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

Holder holderOf(const fs::path& lockFile) {
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A lock file that is there but cannot be read is respected.
        struct stat there {};
        return ::lstat(lockFile.c_str(), &there) == 0 ? Holder::Live : Holder::None;
    }
    char text[32];
    const ssize_t count = ::read(fd, text, sizeof text);
    ::close(fd);
    const std::optional<pid_t> pid =
        count > 0 ? pidIn(std::string_view(text, static_cast<std::size_t>(count))) : std::nullopt;
    if (!pid) {
        return Holder::Live;  // perhaps another program is still writing it
    }
    return processAlive(*pid) ? Holder::Live : Holder::Dead;
}

// Written whole under a name of its own, then linked into place, so that no
// other program ever reads a lock file half written. 0 or the errno; EEXIST
// when another program took the lock first.
int createLockFile(const fs::path& lockFile) {
    std::string temporary = (lockFile.parent_path() / "LTMP.XXXXXX").string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    char text[kLockTextSize + 1];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    int error = 0;
    if (::fchmod(fd, kLockFileMode) != 0) {
        error = errno;
    } else if (::write(fd, text, kLockTextSize) != static_cast<ssize_t>(kLockTextSize)) {
        error = EIO;
    }
    ::close(fd);
    if (error == 0 && ::link(temporary.c_str(), lockFile.c_str()) != 0) {
        error = errno;
    }
    ::unlink(temporary.c_str());
    return error;
}

}  // namespace

fs::path lockFolder() {
    const char* folder = std::getenv(kLockFolderVariable);
    return folder != nullptr && *folder != '\0' ? fs::path(folder) : fs::path(kSystemLockFolder);
}

std::string lockFileName(const fs::path& device) {
    const fs::path belowDev = device.lexically_relative(kDeviceFolder);
    const bool underDev = !belowDev.empty() && *belowDev.begin() != "..";
    std::string name = underDev ? belowDev.string() : device.filename().string();
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return "LCK.." + name;
}

bool lockFileHeld(const fs::path& folder, const fs::path& device) {
    return holderOf(lockFilePath(folder, device)) == Holder::Live;
}

LockFile::~LockFile() {
    release();
}

LockFile::LockFile(LockFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

LockFile::Outcome LockFile::take(const fs::path& folder, const fs::path& device) {
    release();
    const fs::path lockFile = lockFilePath(folder, device);
    // A second round for when another program took the lock between our look
    // and our link, and has ended since.
    for (int round = 0; round < 2; ++round) {
        switch (holderOf(lockFile)) {
            case Holder::Live:
                return Outcome::HeldByAnother;
            case Holder::Dead:
                if (::unlink(lockFile.c_str()) != 0 && errno != ENOENT) {
                    return Outcome::Unwritable;
                }
                break;
            case Holder::None:
                break;
        }
        const int error = createLockFile(lockFile);
        if (error == 0) {
            path_ = lockFile;
            return Outcome::Taken;
        }
        if (error != EEXIST) {
            return Outcome::Unwritable;
        }
    }
    return Outcome::HeldByAnother;
}

void LockFile::release() {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

int lockOpenDevice(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? EBUSY : errno;
    }
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0) {
        return errno;
    }
    return exclusive != 0 ? EBUSY : 0;
}

}  // namespace orvell
