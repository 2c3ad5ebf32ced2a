#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "serial/port_folder.h"

namespace orvell::cli {

// A port as the operator names it: "COM3" (through the port folder or the
// automatic numbering, as in the window), a device path ("/dev/ttyUSB0", or
// relative to the working folder: "./com1"), or a gateway ("tcp://HOST:PORT" in
// transparent mode, "mbtcp://HOST[:PORT]" speaking Modbus TCP).
struct PortName {
    int number = 0;    // n of COMn; 0 when the port goes by `path`
    std::string path;  // a device path or a gateway address
    bool operator==(const PortName&) const = default;
};

// The name a port lost while a command ran is opened again by: COMn as it
// stood when the command began (see serial/pinned_port.h), so that a pulled
// adapter is never replaced by another port that the automatic numbering gives
// its number meanwhile. A port named by its path or address stays as it is.
PortName pinnedPort(const PortName& port);

// Nothing when the text is none of the three forms, or COMn is outside the
// serial class's port numbers.
std::optional<PortName> parsePortName(std::string_view text);

// How the command names the port in all it says: as given, and a COMn that the
// automatic numbering gives a device (there being no COM entry in the port
// folder) with that device, "COM1 (/dev/ttyS0)", so that no message leaves it
// to be guessed which device was opened. Windows has no such numbering.
std::string shownPortName(const std::string& given, const PortName& port,
                          const PortEntries& entries);

}  // namespace orvell::cli
