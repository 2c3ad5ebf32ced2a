/*
 * Gives a test its own port and lock folders by making a temporary folder and pointing two
 * environment variables into it. The constructor keeps the variables' old values and the
 * destructor puts them back before deleting the folder. In between, `link`, `linkToNothing` and
 * `write` replace single COMn entries under `ports()`. The variables belong to the whole process,
 * so two of these objects must be destroyed in reverse order of creation.
 */
#include "test_port_folder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// Points the variable at `value` and returns what it held before.
std::optional<std::string> replaceVariable(const char* name, const fs::path& value) {
    std::optional<std::string> previous;
    if (const char* old = std::getenv(name)) {
        // Copied into a string at once, because the `setenv` below may invalidate the pointer that
        // `getenv` returned.
        previous = old;
    }
    setenv(name, value.c_str(), 1);
    return previous;
}

void restoreVariable(const char* name, const std::optional<std::string>& previous) {
    if (previous) {
        setenv(name, previous->c_str(), 1);
    } else {
        // A variable that was unset must become unset again; an empty value would not be the same.
        unsetenv(name);
    }
}

}  // namespace

TestPortFolder::TestPortFolder() {
    std::string pattern = (fs::temp_directory_path() / "orvell-ports-XXXXXX").string();
    // `mkdtemp` overwrites the six X's in place, so `pattern` holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    // Must be set before `locks()` and `ports()` are called below, since both build on `root_`.
    root_ = pattern;
    previousXdg_ = replaceVariable("XDG_CONFIG_HOME", root_);
    previousLocks_ = replaceVariable("ORVELL_LOCK_FOLDER", locks());
    fs::create_directories(ports());
    fs::create_directories(locks());
}

TestPortFolder::~TestPortFolder() {
    restoreVariable("XDG_CONFIG_HOME", previousXdg_);
    restoreVariable("ORVELL_LOCK_FOLDER", previousLocks_);
    std::error_code ignored;
    // The `error_code` overload reports a failed removal instead of throwing out of the
    // destructor.
    fs::remove_all(root_, ignored);
}

fs::path TestPortFolder::ports() const {
    return root_ / "OrvellModbusConfig" / "ports";
}

fs::path TestPortFolder::locks() const {
    return root_ / "lock";
}

void TestPortFolder::link(int number, const fs::path& target) const {
    const fs::path entry = ports() / ("COM" + std::to_string(number));
    // `create_symlink` fails if the entry exists; removing one that does not exist is no error.
    fs::remove(entry);
    fs::create_symlink(target, entry);
}

void TestPortFolder::linkToNothing(int number) const {
    link(number, root_ / "no-such-device");
}

void TestPortFolder::write(int number, const std::string& text) const {
    const fs::path entry = ports() / ("COM" + std::to_string(number));
    // Without this, opening an entry that is a link would write the text into the link's target.
    fs::remove(entry);
    std::ofstream(entry, std::ios::binary) << text;
}
