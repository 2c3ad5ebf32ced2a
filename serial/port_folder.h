#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvell {

// The port folder, $XDG_CONFIG_HOME/OrvellModbusConfig/ports (by default
// ~/.config/OrvellModbusConfig/ports). An entry COMn there, normally a
// symbolic link to /dev/ttyUSB0 or the like, is port n. Empty when neither
// XDG_CONFIG_HOME nor HOME names a folder.
// On Windows it is %APPDATA%\OrvellModbusConfig\ports and holds gateway
// entries only, gateway-COMn.txt for port n: the COM ports are the system's own.
std::filesystem::path portFolder();

#ifdef _WIN32
// The port behind the device path "\\.\COMn": the port folder's gateway entry
// gateway-COMn.txt when there is one, else the system's COMn, by the path
// itself. Nothing when the path is not a COM device path.
std::optional<std::filesystem::path> resolveDevicePath(std::string_view devicePath);
#else
// The device behind the device path "\\.\COMn". When the port folder holds a
// COM entry, port n is its entry COMn (whether or not that can be opened).
// When it holds none, the serial devices in `deviceDirectory` are numbered
// from COM1 upwards: USB adapters first (ttyUSB, then ttyACM), then the
// others, each kind in name order, at most 20 ports. Nothing when the path is
// not a COM device path or no device has that number.
std::optional<std::filesystem::path> resolveDevicePath(
    std::string_view devicePath, const std::filesystem::path& deviceDirectory = "/dev");
#endif

}  // namespace orvell
