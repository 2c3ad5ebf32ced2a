#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// The port folder, $XDG_CONFIG_HOME/OrvellModbusConfig/ports (by default
// ~/.config/OrvellModbusConfig/ports). An entry COMn there, normally a
// symbolic link to /dev/ttyUSB0 or the like, is port n. Empty when neither
// XDG_CONFIG_HOME nor HOME names a folder.
// On Windows it is %APPDATA%\OrvellModbusConfig\ports and holds gateway
// entries only, gateway-COMn.txt for port n: the COM ports are the system's own.
std::filesystem::path portFolder();

// What the port numbers stand for, as the port folder and the devices are at
// one moment: looked at once, so that a listing of twenty ports reads the
// folder and the device directory once, not once a port.
class PortEntries {
  public:
#ifdef _WIN32
    // Port n is the port folder's gateway entry gateway-COMn.txt when there
    // is one, else the system's COMn, by its device path "\\.\COMn".
    static PortEntries now();
#else
    // When the port folder holds a COM entry, port n is its entry COMn
    // (whether or not that can be opened). When it holds none, the serial
    // devices in `deviceDirectory` are numbered from COM1 upwards: USB adapters
    // first (ttyUSB, then ttyACM), then the others, each kind in name order, at
    // most 20 ports.
    static PortEntries now(const std::filesystem::path& deviceDirectory = "/dev");
#endif

    // The entry or device of port `number`; nothing when no port has it.
    std::optional<std::filesystem::path> of(unsigned number) const;

  private:
    std::filesystem::path folder_;  // where COMn entries are looked for; empty for none
    std::filesystem::path deviceDirectory_;
    std::vector<std::string> numberedDevices_;  // COM1 upwards, without a folder of entries
};

// The entry or device behind the device path "\\.\COMn"; nothing when the path
// is not a COM device path or no port has that number.
#ifdef _WIN32
std::optional<std::filesystem::path> resolveDevicePath(std::string_view devicePath);
#else
std::optional<std::filesystem::path> resolveDevicePath(
    std::string_view devicePath, const std::filesystem::path& deviceDirectory = "/dev");
#endif

}  // namespace orvell
