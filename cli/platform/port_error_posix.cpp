/*
 * Maps errno values from opening a serial port or connecting to a gateway to short texts for the
 * operator; other codes get the system's own words.
 */
#include <cerrno>
#include <cstring>

#include "cli/platform/port_error.h"

namespace orvell::cli {

std::string portErrorText(int error) {
    switch (error) {
        case ENOENT:
        case ENXIO:
            return "no such port";
        case EBUSY:
            return "busy: another program holds it";
        case EACCES:
        case EPERM:
            return "permission denied (is the user in the dialout group?)";
        case ECONNREFUSED:
            return kGatewayRefused;
        case ETIMEDOUT:
            return kGatewaySilent;
        case EHOSTUNREACH:
        case ENETUNREACH:
            return kGatewayUnreachable;
        default:
            // Zero means no error was recorded, where strerror would speak of success.
            return error == 0 ? std::string("cannot be opened") : std::strerror(error);
    }
}

}  // namespace orvell::cli
