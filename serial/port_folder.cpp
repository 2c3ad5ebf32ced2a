/*
 * Maps port numbers to entries or devices. PortEntries::now decides once which source applies: the
 * user's port folder if it holds at least one COM entry, otherwise the serial devices found in the
 * device directory, sorted and numbered from 1. PortEntries::of then answers from that choice, and
 * resolveDevicePath does both steps for a single path.
 */
#include "serial/port_folder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "serial/com_path.h"

namespace orvell {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMostNumberedPorts = 20;

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isComEntry(const std::string& name) {
    // The prefix test runs first, so substr never starts past the end of a short name.
    return name.starts_with("COM") && allDigits(std::string_view(name).substr(3));
}

bool holdsComEntry(const fs::path& folder) {
    std::error_code error;
    // A folder that does not exist sets the error and gives an empty range, so it counts as
    // holding no entry.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (isComEntry(entry.path().filename().string())) {
            return true;
        }
    }
    return false;
}

// Serial devices are named tty, a letter, and end in their unit number
// (ttyS0, ttyUSB0, ttyACM0, ttyAMA0); the virtual consoles tty0, tty1 ... are not.
bool looksLikeSerialDevice(const std::string& name) {
    // The cast matters: isalpha is undefined for a negative char, which a byte above 127 can be.
    const bool letterAfterTty =
        name.size() > 3 && std::isalpha(static_cast<unsigned char>(name[3]));
    return name.starts_with("tty") && letterAfterTty &&
           std::isdigit(static_cast<unsigned char>(name.back()));
}

// Sort key: USB adapters first, then name order with unit numbers compared as
// numbers, so that ttyS2 comes before ttyS10.
auto numberingKey(const std::string& name) {
    const int kind = name.starts_with("ttyUSB") ? 0 : name.starts_with("ttyACM") ? 1 : 2;
    const std::size_t digitsAt = name.find_last_not_of("0123456789") + 1;
    const std::string_view stem = std::string_view(name).substr(0, digitsAt);
    const std::string_view unit = std::string_view(name).substr(digitsAt);
    // A shorter unit is a smaller number, and equal lengths compare as text: ttyS2 gives (2, ttyS,
    // 1, 2) and ttyS10 gives (2, ttyS, 2, 10). The views point into the name, so the key must not
    // outlive it.
    return std::make_tuple(kind, stem, unit.size(), unit);
}

std::vector<std::string> numberedDevices(const fs::path& deviceDirectory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(deviceDirectory, error)) {
        std::string name = entry.path().filename().string();
        if (looksLikeSerialDevice(name) && entry.is_character_file(error)) {
            names.push_back(std::move(name));
        }
    }
    // Directory order is arbitrary; sorting makes the numbers repeatable. With ttyS0, ttyACM0 and
    // ttyUSB0 present, ttyUSB0 becomes COM1, ttyACM0 COM2 and ttyS0 COM3.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return numberingKey(a) < numberingKey(b);
    });
    if (names.size() > kMostNumberedPorts) {
        // Cut after sorting, so USB adapters keep their places and the tail of the order is
        // dropped.
        names.resize(kMostNumberedPorts);
    }
    return names;
}

}  // namespace

fs::path portFolder() {
    fs::path config;
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        config = fs::path(home) / ".config";
    } else {
        // An empty path tells the caller that there is no folder to look in.
        return {};
    }
    return config / "OrvellModbusConfig" / "ports";
}

PortEntries PortEntries::now(const fs::path& deviceDirectory) {
    PortEntries entries;
    const fs::path folder = portFolder();
    // Just one source is filled in, and of() tells which by whether folder_ is empty. A single COM
    // entry is enough to switch the automatic numbering off.
    if (!folder.empty() && holdsComEntry(folder)) {
        entries.folder_ = folder;
    } else {
        entries.deviceDirectory_ = deviceDirectory;
        entries.numberedDevices_ = numberedDevices(deviceDirectory);
    }
    return entries;
}

std::optional<fs::path> PortEntries::of(unsigned number) const {
    // Numbers start at 1; a 0 would wrap around in the index below.
    if (number == 0) {
        return std::nullopt;
    }
    if (!folder_.empty()) {
        // The path is built without a look at the disk, so the entry need not exist.
        return folder_ / ("COM" + std::to_string(number));
    }
    if (number > numberedDevices_.size()) {
        return std::nullopt;
    }
    return deviceDirectory_ / numberedDevices_[number - 1];
}

std::optional<fs::path> resolveDevicePath(std::string_view devicePath,
                                          const fs::path& deviceDirectory) {
    const std::optional<unsigned> number = portNumberOf(devicePath);
    if (!number) {
        return std::nullopt;
    }
    // Each call takes a fresh look at the folder and devices, so the same path can lead elsewhere
    // after an adapter is plugged in or pulled.
    return PortEntries::now(deviceDirectory).of(*number);
}

}  // namespace orvell
