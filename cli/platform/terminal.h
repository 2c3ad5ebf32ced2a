#pragma once

namespace orvell::cli {

// Whether standard error is a terminal, where a progress bar can be drawn.
bool standardErrorIsTerminal();

}  // namespace orvell::cli
