/*
 * Asks the C library whether standard error is a terminal; redirected to a file, it is not.
 */
#include <unistd.h>

#include "cli/platform/terminal.h"

namespace orvell::cli {

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace orvell::cli
