#include "serial/port_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "serial/port_folder.h"
#include "serial/port_lock.h"

namespace orvell {

bool portIsFree(std::string_view devicePath, const std::filesystem::path& lockFolder) {
    const std::optional<std::filesystem::path> device = resolveDevicePath(devicePath);
    if (!device || lockFileHeld(lockFolder, *device)) {
        return false;
    }
    // Non-blocking, so that the probe never waits on a modem line.
    const int fd = ::open(device->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool free = lockOpenDevice(fd) == 0;
    ::close(fd);  // lets go of the flock as well
    return free;
}

}  // namespace orvell
