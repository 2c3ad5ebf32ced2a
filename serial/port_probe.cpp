#include "serial/port_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include "serial/port_lock.h"

namespace orvell {

bool portIsFree(const std::filesystem::path& device, const std::filesystem::path& lockFolder) {
    if (lockFileHeld(lockFolder, device)) {
        return false;
    }
    // Non-blocking, so that the probe never waits on a modem line.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool free = lockOpenDevice(fd) == 0;
    ::close(fd);  // lets go of the flock as well
    return free;
}

}  // namespace orvell
