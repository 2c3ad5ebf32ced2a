#include <io.h>
#include <windows.h>

#include <cstdio>

#include "cli/platform/terminal.h"

namespace orvell::cli {

// A console, not just any character device (_isatty also says yes for NUL and
// a COM port). The progress bar clears its line with an escape sequence, which
// a console shows as such once asked to (Windows 10 and later); a console that
// refuses gets no bar.
bool standardErrorIsTerminal() {
    if (_isatty(_fileno(stderr)) == 0) {
        return false;
    }
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(console, &mode) != 0 &&
           SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace orvell::cli
