#include <windows.h>
#include <winsock2.h>

#include <array>

#include "cli/platform/port_error.h"

namespace orvell::cli {

namespace {

// The system's own words for the error, without the line break it ends them with.
std::string systemText(int error) {
    std::array<char, 512> text{};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(error), 0, text.data(),
                                        static_cast<DWORD>(text.size()), nullptr);
    std::string words(text.data(), length);
    while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ' ||
                              words.back() == '.')) {
        words.pop_back();
    }
    return words.empty() ? "error " + std::to_string(error) : words;
}

}  // namespace

// Windows refuses a COM port that another program holds as access denied:
// there is no permission on a COM port to lack.
std::string portErrorText(int error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "no such port";
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return "busy: another program holds it";
        case WSAECONNREFUSED:
            return kGatewayRefused;
        case WSAETIMEDOUT:
            return kGatewaySilent;
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
            return kGatewayUnreachable;
        default:
            return error == 0 ? std::string("cannot be opened") : systemText(error);
    }
}

}  // namespace orvell::cli
