/*
 * Opens a port, brings it to the line asked for and puts what went wrong into words. openPort
 * opens the port, runs Setup and BeginThread, and ends in applyLine, which needs a port that is
 * already open. The result tells a problem, which means the line could not be had, from a warning,
 * with which work can go on. openForCommand passes warnings on to the operator and returns only
 * the problem.
 */
#include "cli/exchange/open_port.h"

#include "cli/platform/port_error.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

namespace {

// A problem in words comes from a gateway's address: the port folder's entry
// for COMn, or the tcp:// address given.
std::string openFailure(const CnComm& comm, const PortName& port, const std::string& shownAs) {
    if (!comm.LastProblem().empty()) {
        return shownAs + (port.number > 0 ? ": its port folder entry: " : ": ") +
               comm.LastProblem();
    }
    return shownAs + ": " + portErrorText(comm.LastError());
}

bool setLine(CnComm& comm, LineSettings settings, const LineChoice& line) {
    settings.baudRate = line.baudRate;
    settings.parity = static_cast<std::uint8_t>(line.parity);
    settings.byteSize = 8;
    settings.stopBits = 0;
    return comm.SetState(settings);
}

}  // namespace

AppliedLine openPort(CnComm& comm, const PortName& port, const std::string& shownAs,
                     const LineChoice& line) {
    if (port.number > 0) {
        comm.SetPort(port.number);
    } else {
        comm.SetPortName(port.path);
    }
    if (!comm.Open()) {
        return {openFailure(comm, port, shownAs), {}};
    }
    if (!comm.Setup() || !comm.BeginThread()) {
        // The error is read before Close, so that closing cannot put another in its place.
        const int error = comm.LastError();
        comm.Close();
        return {shownAs + ": " + portErrorText(error), {}};
    }
    return applyLine(comm, shownAs, line);
}

std::optional<std::string> openForCommand(CnComm& comm, const Arguments& a, Warnings& warnings) {
    const AppliedLine opened = openPort(comm, a.port, a.portText, a.line);
    if (!opened.problem && opened.warning) {
        warnings.say(*opened.warning);
    }
    const bool asksTemperature = (a.command == Command::Read && !a.noTemperature) ||
                                 (a.command == Command::Watch && a.mqtt.temperature);
    // This warning is separate from the line's own, so one opening may give both.
    if (!opened.problem && asksTemperature) {
        if (const auto notCarried = temperatureNotCarried(comm, a.portText)) {
            warnings.say(*notCarried);
        }
    }
    return opened.problem;
}

std::optional<std::string> temperatureNotCarried(const CnComm& comm, const std::string& shownAs) {
    if (comm.CarriesAaQuery()) {
        return std::nullopt;
    }
    return shownAs +
           " is a Modbus TCP gateway, which passes Modbus frames only: the temperature query "
           "(AA 04 0B AA) is not sent, and no value is read for it";
}

AppliedLine applyLine(CnComm& comm, const std::string& shownAs, const LineChoice& line) {
    if (comm.IsGateway()) {
        // A line equal to the default counts as nothing special asked for, so a gateway gives no
        // warning for it; any other choice is reported as not applied.
        if (line == LineChoice{}) {
            return {};
        }
        return {{},
                shownAs + " is a gateway, which holds its line's baud rate and parity itself: " +
                    lineText(line) + " is not applied (set it on the gateway)"};
    }
    LineSettings settings;
    const auto refused = [&] {
        return AppliedLine{shownAs + ": the line cannot be set to " + lineText(line) + ": " +
                               portErrorText(comm.LastError()),
                           {}};
    };
    // The rate goes first with parity 0, so that a refusal here cannot be due to the parity and is
    // a problem, while a parity refused below is only a warning. For 19200 baud with a parity, a
    // port that refuses the second call has already been given 19200 without one.
    if (!comm.GetState(settings) || !setLine(comm, settings, {line.baudRate, 0})) {
        return refused();
    }
    const bool parityTaken = line.parity == 0 || setLine(comm, settings, line);
    // The settings are read back because a port may accept a call and still hold something else.
    // The rate is compared before the parity: a wrong rate is a problem even where the parity was
    // not taken either.
    LineSettings held;
    if (!comm.GetState(held)) {
        return refused();
    }
    if (held.baudRate != line.baudRate) {
        return {shownAs + ": the port does not keep " + std::to_string(line.baudRate) +
                    " baud (it reads back " + std::to_string(held.baudRate) + ")",
                {}};
    }
    if (!parityTaken || held.parity != line.parity) {
        // One text whatever the setting, so that a sweep says it once.
        return {{},
                shownAs +
                    " keeps no parity bit (a pseudo-terminal, or an adapter without parity): "
                    "odd and even parity run as none"};
    }
    return {};
}

}  // namespace orvell::cli
