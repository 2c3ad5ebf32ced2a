#pragma once

#include <optional>
#include <string>

#include "cli/line_choice.h"
#include "cli/port_name.h"

class CnComm;

namespace orvell::cli {

// Opens the port as the window's open button does (exclusively, raw 8-bit
// line, watcher started) and applies the line's baud rate and parity, which
// a gateway keeps to itself. Nothing when it worked, else a one-line reason
// naming the port.
std::optional<std::string> openPort(CnComm& comm, const PortName& port, const std::string& shownAs,
                                    const LineChoice& line);

// Applies another baud rate and parity to the open port; a reason on failure.
std::optional<std::string> applyLine(CnComm& comm, const std::string& shownAs,
                                     const LineChoice& line);

}  // namespace orvell::cli
