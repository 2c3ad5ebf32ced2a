/*
 * Checks the two ways a serial port is kept to one program: a lock file holding a pid, and a hold
 * on the opened device itself. The lock file tests work in a folder of their own, plant files as
 * another program would, and compare the file's text before and after a lock is taken. The device
 * tests open a pseudo-terminal twice, once as the other program and once as ours, and expect an
 * error number when the first opener holds it.
 */
#include "serial/port_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "lock_files.h"
#include "pseudo_terminal.h"
#include "test_port_folder.h"

namespace {

namespace fs = std::filesystem;
using orvell::LockFile;

TEST(LockFileName, IsTheDevicePathBelowDevWithSlashesAsUnderscores) {
    struct Case {
        const char* device;
        const char* name;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", "LCK..ttyUSB0"}, {"/dev/ttyS10", "LCK..ttyS10"},
        {"/dev/pts/3", "LCK..pts_3"},     {"/dev/usb/tts/0", "LCK..usb_tts_0"},
        {"/tmp/ports/COM3", "LCK..COM3"},  // outside /dev: the base name
        {"/devices/ttyX", "LCK..ttyX"},    // only looks like /dev
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orvell::lockFileName(c.device), c.name) << c.device;
    }
}

// A lock folder of the test's own and a device whose lock file goes there.
class LockFileTest : public testing::Test {
  protected:
    fs::path lockFilePath() const { return folder.locks() / "LCK..ttyFAKE0"; }

    TestPortFolder folder;
    // Built from folder, so it must be declared after it. Nothing is created at this path here; a
    // test that needs a file there makes it.
    const fs::path device = folder.root() / "ttyFAKE0";
};

TEST_F(LockFileTest, TakenLockHoldsOurPidInTheUsualFormUntilReleased) {
    LockFile lock;
    ASSERT_EQ(lock.take(folder.locks(), device), LockFile::Outcome::Taken);
    EXPECT_EQ(lockFileText(lockFilePath()), lockText(getpid()));
    struct stat status {};
    ASSERT_EQ(stat(lockFilePath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644U);  // other programs read the pid
    // Exactly one entry may remain, so a temporary file left beside the lock file would fail here.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.locks()), {}), 1);  // no leftovers

    lock.release();
    EXPECT_FALSE(fs::exists(lockFilePath()));
}

TEST_F(LockFileTest, LockGoesWithItsLastOwner) {
    {
        LockFile first;
        ASSERT_EQ(first.take(folder.locks(), device), LockFile::Outcome::Taken);
        // The move hands the file over: releasing first must leave it in place, and the end of the
        // scope, which destroys second, must remove it.
        LockFile second = std::move(first);
        first.release();  // owns nothing any more
        EXPECT_TRUE(fs::exists(lockFilePath()));
    }
    EXPECT_FALSE(fs::exists(lockFilePath()));
}

TEST_F(LockFileTest, LockFollowsLinksToTheDevice) {
    std::ofstream(device) << "";
    fs::create_symlink(device, folder.root() / "COM1");
    LockFile lock;
    // The lock is taken through COM1 but named after the link's target, LCK..ttyFAKE0, so that
    // both names of one device lead to the same lock.
    ASSERT_EQ(lock.take(folder.locks(), folder.root() / "COM1"), LockFile::Outcome::Taken);
    EXPECT_TRUE(fs::exists(lockFilePath()));
    EXPECT_TRUE(orvell::lockFileHeld(folder.locks(), device));
}

// What another program's lock file says, and what we make of it.
TEST_F(LockFileTest, LockFileOfALiveProcessIsRespectedAndAStaleOneReplaced) {
    struct Case {
        const char* what;
        std::string text;
        bool held;
    };
    // Only a text that is plainly the pid of no running process counts as stale. Whatever cannot
    // be read as a pid is taken as held, since replacing it could break a lock in use.
    const Case cases[] = {
        {"live parent", lockText(getppid()), true},
        {"this process", lockText(getpid()), true},
        {"live, not padded", std::to_string(getppid()) + "\n", true},
        {"ended process", lockText(pidOfNoProcess()), false},
        {"empty, still being written", "", true},
        {"not a pid", "   tty-lock\n", true},
        {"pid and more", lockText(getppid()) + "x", true},
        {"pid zero", lockText(0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeLockFile(lockFilePath(), c.text);
        // Asked before take, while the planted text is still there to show that the question
        // leaves the file alone.
        EXPECT_EQ(orvell::lockFileHeld(folder.locks(), device), c.held);
        EXPECT_EQ(lockFileText(lockFilePath()), c.text);  // looking changes nothing

        LockFile lock;
        const LockFile::Outcome outcome = lock.take(folder.locks(), device);
        EXPECT_EQ(outcome, c.held ? LockFile::Outcome::HeldByAnother : LockFile::Outcome::Taken);
        // A held file keeps its text to the byte; a stale one now carries our pid.
        EXPECT_EQ(lockFileText(lockFilePath()), c.held ? c.text : lockText(getpid()));
        // After a refused take there is nothing to release and the planted file stays, so it is
        // removed below. After a successful one it is already gone, which fs::remove reports as
        // false without throwing.
        lock.release();
        fs::remove(lockFilePath());
    }
}

TEST_F(LockFileTest, FolderThatCannotBeWrittenLeavesThePortUnlocked) {
    std::ofstream(folder.root() / "a-file") << "";
    // One path does not exist and the other is a plain file. Neither case relies on permission
    // bits, which would not stop root.
    for (const fs::path& unusable : {folder.root() / "missing", folder.root() / "a-file"}) {
        SCOPED_TRACE(unusable);
        EXPECT_FALSE(orvell::lockFileHeld(unusable, device));
        LockFile lock;
        EXPECT_EQ(lock.take(unusable, device), LockFile::Outcome::Unwritable);
    }
}

TEST(LockFolder, IsRunLockUnlessTheVariableNamesAnother) {
    TestPortFolder folder;  // restores the variable afterwards
    EXPECT_EQ(orvell::lockFolder(), folder.locks());
    unsetenv("ORVELL_LOCK_FOLDER");
    EXPECT_EQ(orvell::lockFolder(), fs::path("/run/lock"));
}

// Another program's hold on the device itself, by flock or by the exclusive
// flag (which does not keep out root, so it is asked for).
TEST(LockOpenDevice, RefusesADeviceAnotherOpenerHolds) {
    // hold is applied to the other opener's descriptor; result is what lockOpenDevice must then
    // return for ours, 0 or an error number.
    struct Case {
        const char* what;
        void (*hold)(int otherFd);
        int result;
    };
    const Case cases[] = {
        {"free", [](int) {}, 0},
        {"flock", [](int fd) { ASSERT_EQ(::flock(fd, LOCK_EX), 0); }, EBUSY},
        {"exclusive flag", [](int fd) { ASSERT_EQ(ioctl(fd, TIOCEXCL), 0); }, EBUSY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PseudoTerminal pty;
        // An flock belongs to the open file description, so a second open conflicts with it even
        // within one process, where a dup would share it. O_NOCTTY keeps the terminal from
        // becoming the test's controlling terminal.
        const int other = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        // A failed ASSERT inside hold leaves only the lambda; the rest of this case still runs.
        c.hold(other);
        const int ours = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ours >= 0) {
            EXPECT_EQ(orvell::lockOpenDevice(ours), c.result);
            close(ours);
        } else {
            // Only root opens a terminal that another opener made exclusive.
            EXPECT_EQ(errno, EBUSY);
            // The free case expects 0, so a failure to open the terminal there is reported here.
            EXPECT_EQ(c.result, EBUSY);
        }
        close(other);
    }
}

TEST(LockOpenDevice, RefusesAFileThatIsNoTerminal) {
    TestPortFolder folder;
    std::ofstream(folder.root() / "plain") << "not a terminal";
    const int fd = open((folder.root() / "plain").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The error number is the return value itself, so errno is not consulted.
    EXPECT_EQ(orvell::lockOpenDevice(fd), ENOTTY);
    close(fd);
}

}  // namespace
