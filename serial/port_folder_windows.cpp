#include "serial/port_folder.h"

#include <cstdlib>
#include <string>

#include "serial/com_path.h"
#include "serial/gateway_address.h"

namespace orvell {

namespace fs = std::filesystem;

fs::path portFolder() {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || appData[0] == L'\0') {
        return {};
    }
    return fs::path(appData) / "OrvellModbusConfig" / "ports";
}

std::optional<fs::path> resolveDevicePath(std::string_view devicePath) {
    const std::optional<unsigned> number = portNumberOf(devicePath);
    if (!number) {
        return std::nullopt;
    }
    if (const fs::path folder = portFolder(); !folder.empty()) {
        // Not "COMn" itself: Windows takes that name, with any extension, for the device.
        fs::path entry = folder / ("gateway-COM" + std::to_string(*number) + ".txt");
        if (namesGateway(entry)) {
            return entry;
        }
    }
    return fs::path(devicePath);
}

}  // namespace orvell
