/*
 * Checks how a COM device path becomes a Linux device path: first where the port folder lies, then
 * what a number resolves to. The resolution tests build a device directory of their own under the
 * test folder and pass it in, so the machine's real ports play no part. A COM entry in the port
 * folder decides the result; without one, the devices found are numbered in a fixed order.
 */
#include "serial/port_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "test_port_folder.h"

namespace fs = std::filesystem;
using orvell::portFolder;
using orvell::resolveDevicePath;

namespace {

// The raw string keeps its backslashes, so 3 gives \\.\COM3; a bare COM3 would not resolve.
std::string comPath(int number) {
    return R"(\\.\COM)" + std::to_string(number);
}

// Restores an environment variable the test changes.
class SavedVariable {
  public:
    // Only the pointer to the name is kept, so the name must outlive the object, as a string
    // literal does. The value is copied, because a later setenv may invalidate what getenv
    // returned.
    explicit SavedVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) {
            value_ = value;
        }
    }
    ~SavedVariable() {
        // A variable that was unset is removed again, which differs from setting it to an empty
        // string.
        if (value_) {
            setenv(name_, value_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> value_;
};

TEST(PortFolder, FollowsXdgConfigHomeElseHome) {
    // Both variables are saved before the first setenv, so that the values from outside the test
    // return at its end.
    const SavedVariable xdg("XDG_CONFIG_HOME");
    const SavedVariable home("HOME");
    setenv("HOME", "/home/tech", 1);

    setenv("XDG_CONFIG_HOME", "/srv/config", 1);
    EXPECT_EQ(portFolder(), fs::path("/srv/config/OrvellModbusConfig/ports"));
    // A relative or empty XDG_CONFIG_HOME is not a config folder.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(portFolder(), fs::path("/home/tech/.config/OrvellModbusConfig/ports"));
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(portFolder(), fs::path("/home/tech/.config/OrvellModbusConfig/ports"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(portFolder(), fs::path("/home/tech/.config/OrvellModbusConfig/ports"));
}

class PortResolution : public testing::Test {
  protected:
    // A stand-in for /dev: links to a character device under serial-looking
    // names, and a few entries that must never be numbered.
    fs::path makeDeviceDirectory(const std::vector<std::string>& serialNames) const {
        const fs::path dev = folder.root() / "dev";
        fs::create_directories(dev);
        for (const std::string& name : serialNames) {
            fs::create_symlink("/dev/null", dev / name);
        }
        for (const char* other : {"tty", "tty0", "tty12", "console", "ptmx", "ttyprintk"}) {
            fs::create_symlink("/dev/null", dev / other);
        }
        // These two have serial names but are a plain file and a directory, so a match by name
        // alone would number them wrongly.
        std::ofstream(dev / "ttyS99") << "a plain file, not a device";
        fs::create_directory(dev / "ttyUSB9");
        return dev;
    }

    TestPortFolder folder;
};

TEST_F(PortResolution, ComEntryOfThePortFolderIsThePort) {
    const fs::path dev = makeDeviceDirectory({"ttyUSB0"});
    folder.link(3, "/dev/ttyUSB0");
    EXPECT_EQ(resolveDevicePath(comPath(3), dev), folder.ports() / "COM3");
    // COM12 has no entry here, yet its path in the folder is returned: resolving does not require
    // the entry to exist.
    EXPECT_EQ(resolveDevicePath(comPath(12), dev), folder.ports() / "COM12");
    // With a COM entry in the folder nothing is numbered automatically.
    EXPECT_EQ(resolveDevicePath(comPath(1), dev), folder.ports() / "COM1");
}

TEST_F(PortResolution, OnlyComDevicePathsResolve) {
    // COM1 exists, so a lenient reading of COM1x or COM+1 as 1 would return a path and fail the
    // test.
    folder.link(1, "/dev/null");
    for (const char* path : {"COM1", R"(\\.\COM)", R"(\\.\COM0)", R"(\\.\COM-1)", R"(\\.\COM1x)",
                             R"(\\.\COM+1)", R"(\\.\LPT1)"}) {
        EXPECT_EQ(resolveDevicePath(path), std::nullopt) << path;
    }
}

TEST_F(PortResolution, WithoutComEntriesSerialDevicesAreNumberedUsbFirst) {
    // The names are given out of order, so the expected order cannot come from the order of
    // creation.
    const fs::path dev = makeDeviceDirectory(
        {"ttyS10", "ttyS2", "ttyACM0", "ttyUSB1", "ttyS0", "ttyUSB0", "ttyAMA0"});
    // Entries that are not COM entries leave the numbering on.
    std::ofstream(folder.ports() / "README") << "link COMn here";
    fs::create_symlink("/dev/null", folder.ports() / "COMx");

    // Within a kind the unit number decides: ttyS2 comes before ttyS10, where sorting as text
    // would put ttyS10 first.
    const std::vector<std::string> expected{"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyAMA0",
                                            "ttyS0",   "ttyS2",   "ttyS10"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        EXPECT_EQ(resolveDevicePath(comPath(number), dev), dev / expected[i]) << "COM" << number;
    }
    // The seven devices take COM1 to COM7; a path for COM8 would mean that one of the other
    // entries was numbered too.
    EXPECT_EQ(resolveDevicePath(comPath(8), dev), std::nullopt);
}

TEST_F(PortResolution, AutomaticNumberingStopsAtCom20) {
    std::vector<std::string> names;
    // Units 0 to 24 give more devices than numbers. COM1 is ttyS0, so COM20 is ttyS19, and ttyS20
    // exists but gets no number.
    for (int unit = 0; unit < 25; ++unit) {
        names.push_back("ttyS" + std::to_string(unit));
    }
    const fs::path dev = makeDeviceDirectory(names);
    EXPECT_EQ(resolveDevicePath(comPath(20), dev), dev / "ttyS19");
    EXPECT_EQ(resolveDevicePath(comPath(21), dev), std::nullopt);
}

TEST_F(PortResolution, NoFolderAndNoDevicesResolvesNothing) {
    fs::remove_all(folder.ports());
    const fs::path dev = folder.root() / "empty-dev";
    fs::create_directories(dev);
    EXPECT_EQ(resolveDevicePath(comPath(1), dev), std::nullopt);
    // A device directory that does not exist gives the same empty result as an empty one, not an
    // exception.
    EXPECT_EQ(resolveDevicePath(comPath(1), folder.root() / "missing-dev"), std::nullopt);
}

}  // namespace
