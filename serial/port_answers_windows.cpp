#include "serial/port_answers.h"

#include <windows.h>

namespace orvell {

// Opened exclusively, as the serial class opens it: a port another program
// holds is refused, a free one is closed again at once.
bool portAnswers(const std::filesystem::path& device) {
    const HANDLE port = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(port);
    return true;
}

}  // namespace orvell
