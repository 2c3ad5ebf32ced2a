#pragma once

#include <filesystem>
#include <string>

namespace orvell {

// The locks by which serial programs on Linux tell each other that a port is
// in use: a lock file in the lock folder, named after the device and holding
// the pid of the program that has it open, and flock() on the device itself.

// The lock folder: $ORVELL_LOCK_FOLDER when set, else /run/lock.
std::filesystem::path lockFolder();

// The lock file's name for a device (links already followed): "LCK.." and
// the device's path below /dev with '/' written as '_', so /dev/ttyUSB0 gives
// "LCK..ttyUSB0" and /dev/pts/3 "LCK..pts_3". A device outside /dev goes by
// its base name.
std::string lockFileName(const std::filesystem::path& device);

// Whether the device's lock file in `folder` names a live process (this one
// too), or names none that can be read: a lock that cannot be told stale is
// respected. Reads only.
bool lockFileHeld(const std::filesystem::path& folder, const std::filesystem::path& device);

// Our lock file for an open port: the pid in the usual ASCII form, ten
// characters right-aligned and a newline. Removed on release and when this
// ends.
class LockFile {
  public:
    enum class Outcome {
        Taken,
        HeldByAnother,  // a live process holds the lock file
        Unwritable,     // the folder cannot be written; no lock file is held
    };

    LockFile() = default;
    ~LockFile();
    LockFile(LockFile&& other) noexcept;
    LockFile& operator=(LockFile&& other) noexcept;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Takes the device's lock file in `folder`; a stale one, whose process
    // has ended, is removed first.
    Outcome take(const std::filesystem::path& folder, const std::filesystem::path& device);
    void release();

  private:
    std::filesystem::path path_;  // empty while no lock file is held
};

// Takes flock() on the open device `fd` and checks that no other opener has
// made it exclusive (TIOCEXCL, which does not keep out root). 0, EBUSY when
// another program holds the device, or the errno (ENOTTY for a descriptor that
// is no terminal). The flock lasts until the descriptor is closed.
int lockOpenDevice(int fd);

}  // namespace orvell
