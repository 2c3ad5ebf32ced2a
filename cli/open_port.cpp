#include "cli/open_port.h"

#include <cerrno>
#include <cstring>

#include "serial/cn_comm.h"

namespace orvell::cli {

namespace {

std::string reasonFor(int error) {
    switch (error) {
        case ENOENT:
        case ENXIO:
            return "no such port";
        case EBUSY:
            return "busy: another program holds it";
        case EACCES:
        case EPERM:
            return "permission denied (is the user in the dialout group?)";
        case ECONNREFUSED:
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case ENETUNREACH:
            return "the gateway does not answer";
        default:
            return error == 0 ? std::string("cannot be opened") : std::strerror(error);
    }
}

}  // namespace

std::optional<std::string> openPort(CnComm& comm, const PortName& port, const std::string& shownAs,
                                    const LineChoice& line) {
    if (port.number > 0) {
        comm.SetPort(port.number);
    } else {
        comm.SetPortName(port.path);
    }
    if (!comm.Open()) {
        return shownAs + ": " + reasonFor(comm.LastError());
    }
    if (!comm.Setup() || !comm.BeginThread()) {
        const int error = comm.LastError();
        comm.Close(CnComm::kCloseWaitMs);
        return shownAs + ": " + reasonFor(error);
    }
    return applyLine(comm, shownAs, line);
}

std::optional<std::string> applyLine(CnComm& comm, const std::string& shownAs,
                                     const LineChoice& line) {
    LineSettings settings;
    if (!comm.GetState(settings)) {
        return shownAs + ": " + reasonFor(comm.LastError());
    }
    settings.baudRate = line.baudRate;
    settings.parity = static_cast<std::uint8_t>(line.parity);
    settings.byteSize = 8;
    settings.stopBits = 0;
    if (!comm.SetState(settings)) {
        return shownAs + ": the line cannot be set to " + lineText(line) + ": " +
               reasonFor(comm.LastError());
    }
    return std::nullopt;
}

}  // namespace orvell::cli
