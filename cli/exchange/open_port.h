#pragma once

#include <optional>
#include <string>

#include "cli/arguments/arguments.h"
#include "cli/arguments/line_choice.h"
#include "cli/arguments/port_name.h"
#include "cli/output/warnings.h"

class CnComm;

namespace orvell::cli {

// What applying a line left on the port.
struct AppliedLine {
    std::optional<std::string> problem;  // the port refused the baud rate: nothing applied
    // The port keeps no parity bit (a pseudo-terminal, some adapters): the line
    // runs with none, whatever was asked. A warning, not a failure: the bytes
    // still pass, unchecked.
    std::optional<std::string> warning;
};

// Opens the port as the window's open button does (exclusively, raw 8-bit
// line, watcher started) and applies the line's baud rate and parity, which
// a gateway keeps to itself.
AppliedLine openPort(CnComm& comm, const PortName& port, const std::string& shownAs,
                     const LineChoice& line);

// Opens the port a command names at the line it asks for, as openPort does, and
// says the line's warning once; the problem in words when the port cannot be
// opened, and then nothing is said.
std::optional<std::string> openForCommand(CnComm& comm, const Arguments& a, Warnings& warnings);

// What a command that asks the temperature says, once, of a port that cannot
// carry the AA query (a Modbus TCP gateway): nothing where it can.
std::optional<std::string> temperatureNotCarried(const CnComm& comm, const std::string& shownAs);

// Applies another baud rate and parity to the open port and reads them back
// from the port itself: the baud rate first with no parity, then the parity,
// so that what the port held before changes nothing. A baud rate the port
// does not keep is a problem; a parity it does not keep a warning.
AppliedLine applyLine(CnComm& comm, const std::string& shownAs, const LineChoice& line);

}  // namespace orvell::cli
