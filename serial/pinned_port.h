#pragma once

#include <optional>
#include <string>

#include "serial/port_folder.h"

namespace orvell {

// A name for port COMn that goes on naming the same port: its entry in the port
// folder, a gateway's address, or the device the automatic numbering gives the
// number now. A port opened again later by this name (after its line was lost)
// is never another port that the numbering gives the number meanwhile, as when
// the only linked adapter is pulled and the numbering falls back to the
// system's serial devices. Nothing when no port has the number.
std::optional<std::string> pinnedPortName(const PortEntries& entries, unsigned number);

}  // namespace orvell
