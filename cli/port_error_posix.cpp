/*
 * Translates the errno left by a failed open or connect into one line for the operator. Codes that
 * call for the same remedy share a text, and the rest fall through to strerror.
 */
#include <cerrno>
#include <cstring>

#include "cli/port_error.h"

namespace orvell::cli {

std::string portErrorText(int error) {
    switch (error) {
        case ENOENT:
        // ENXIO comes where the device file exists but no device stands behind it.
        case ENXIO:
            return "no such port";
        case EBUSY:
            return "busy: another program holds it";
        case EACCES:
        case EPERM:
            return "permission denied (is the user in the dialout group?)";
        case ECONNREFUSED:
            return "the gateway refuses the connection (nothing listens at that port, or it "
                   "serves another client)";
        case ETIMEDOUT:
            return "the gateway does not answer (no connection within 1.5 s)";
        case EHOSTUNREACH:
        case ENETUNREACH:
            return "the gateway's host cannot be reached (no route to it)";
        default:
            // An error of 0 carries no cause, so strerror is not asked.
            return error == 0 ? std::string("cannot be opened") : std::strerror(error);
    }
}

}  // namespace orvell::cli
