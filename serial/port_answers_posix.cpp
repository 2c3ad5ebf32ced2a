/*
 * Passes the device to the port probe along with the lock folder.
 */
#include "serial/port_answers.h"

#include "serial/port_lock.h"
#include "serial/port_probe.h"

namespace orvell {

bool portAnswers(const std::filesystem::path& device) {
    return portIsFree(device, lockFolder());
}

}  // namespace orvell
