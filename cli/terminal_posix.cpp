/*
 * Asks isatty about standard error; output redirected to a file gives false.
 */
#include <unistd.h>

#include "cli/terminal.h"

namespace orvell::cli {

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace orvell::cli
