/*
 * Builds the message for a failed write from errno.
 */
#include "cli/output/write_failure.h"

#include <cerrno>
#include <cstring>

namespace orvell::cli {

std::string writeFailure(const std::string& name) {
    // Copied first, since building the string may change errno.
    const int error = errno;
    return name + " cannot be written" +
           (error != 0 ? ": " + std::string(std::strerror(error)) : "");
}

}  // namespace orvell::cli
