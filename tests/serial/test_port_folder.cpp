#include "test_port_folder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

TestPortFolder::TestPortFolder() {
    std::string pattern = (fs::temp_directory_path() / "orvell-ports-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) {
        previousXdg_ = xdg;
    }
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    fs::create_directories(ports());
}

TestPortFolder::~TestPortFolder() {
    if (previousXdg_) {
        setenv("XDG_CONFIG_HOME", previousXdg_->c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

fs::path TestPortFolder::ports() const {
    return root_ / "OrvellModbusConfig" / "ports";
}

void TestPortFolder::link(int number, const fs::path& target) const {
    const fs::path entry = ports() / ("COM" + std::to_string(number));
    fs::remove(entry);
    fs::create_symlink(target, entry);
}

void TestPortFolder::linkToNothing(int number) const {
    link(number, root_ / "no-such-device");
}

void TestPortFolder::write(int number, const std::string& text) const {
    const fs::path entry = ports() / ("COM" + std::to_string(number));
    fs::remove(entry);
    std::ofstream(entry, std::ios::binary) << text;
}
