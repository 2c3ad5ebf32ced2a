#include "serial/port_answers.h"

#include <windows.h>

#include <string>

namespace orvell {

// Opened exclusively, as the serial class opens it: a port another program
// holds is refused, a free one is closed again at once.
bool portAnswers(int number) {
    const std::wstring path = LR"(\\.\COM)" + std::to_wstring(number);
    const HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(port);
    return true;
}

}  // namespace orvell
