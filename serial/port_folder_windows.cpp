/*
 * Turns a port number or COM device path into what is to be opened on Windows: a gateway entry
 * file where the port folder has one, else the system's device path. The snapshot holds only the
 * folder's path, so of() looks at the entry itself on each call.
 */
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

PortEntries PortEntries::now() {
    PortEntries entries;
    entries.folder_ = portFolder();
    return entries;
}

std::optional<fs::path> PortEntries::of(unsigned number) const {
    if (number == 0) {
        return std::nullopt;
    }
    if (!folder_.empty()) {
        // Not "COMn" itself: Windows takes that name, with any extension, for the device.
        fs::path entry = folder_ / ("gateway-COM" + std::to_string(number) + ".txt");
        if (namesGateway(entry)) {
            return entry;
        }
    }
    // Not checked against the system: 7 gives COM7's path whether or not there is such a port.
    return fs::path(comPath(static_cast<int>(number)));
}

std::optional<fs::path> resolveDevicePath(std::string_view devicePath) {
    const std::optional<unsigned> number = portNumberOf(devicePath);
    if (!number) {
        return std::nullopt;
    }
    return PortEntries::now().of(*number);
}

}  // namespace orvell
