/*
 * Opens a serial port in a fixed order: select it, open it, set it up, start its thread, then
 * apply the line settings. A step that fails ends the sequence with a text that starts with
 * `shownAs`; an empty optional means success.
 */
#include "cli/open_port.h"

#include "cli/port_error.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

std::optional<std::string> openPort(CnComm& comm, const PortName& port, const std::string& shownAs,
                                    const LineChoice& line) {
    if (port.number > 0) {
        comm.SetPort(port.number);
    } else {
        comm.SetPortName(port.path);
    }
    if (!comm.Open()) {
        return shownAs + ": " + portErrorText(comm.LastError());
    }
    if (!comm.Setup() || !comm.BeginThread()) {
        // Read before Close, so that the reason told is the one the failed step left.
        const int error = comm.LastError();
        comm.Close();
        return shownAs + ": " + portErrorText(error);
    }
    return applyLine(comm, shownAs, line);
}

std::optional<std::string> applyLine(CnComm& comm, const std::string& shownAs,
                                     const LineChoice& line) {
    LineSettings settings;
    // Starts from the port's present state, so that fields not set below keep their values.
    if (!comm.GetState(settings)) {
        return shownAs + ": " + portErrorText(comm.LastError());
    }
    settings.baudRate = line.baudRate;
    settings.parity = static_cast<std::uint8_t>(line.parity);
    settings.byteSize = 8;
    settings.stopBits = 0;
    if (!comm.SetState(settings)) {
        return shownAs + ": the line cannot be set to " + lineText(line) + ": " +
               portErrorText(comm.LastError());
    }
    return std::nullopt;
}

}  // namespace orvell::cli
