#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/sim_bus.h"
#include "sim/transmitter.h"

namespace orvell::sim {

// A command that changes a running bus, as given on one line of its control input:
//   connect ADDR[:KEY=VALUE,...]   connects a transmitter, set as --slave sets one
//   disconnect ADDR                disconnects the one at ADDR connected last
//   fault ADDR:FAULT[,FAULT...]    gives the transmitters at ADDR these faults and no others
//   fault ADDR:none                clears their faults
//   line down|up                   takes a Modbus TCP gateway's line away or gives it back
struct ControlCommand {
    enum class Kind { Connect, Disconnect, SetFaults, LineDown, LineUp };
    Kind kind = Kind::Connect;
    // Connect: the transmitter; otherwise only its address counts.
    Transmitter transmitter;
    // SetFaults: the faults, and how they were given.
    Faults faults;
    std::string faultsText;

    bool operator==(const ControlCommand&) const = default;
};

// Reads one line. Throws BadArgument, saying why, for a line that is no command.
ControlCommand parseControlCommand(std::string_view line);

// Carries the command out on the bus. Returns the answer, e.g. "connected 9"; throws
// BadArgument when the bus has no transmitter at the address named.
std::string carryOut(const ControlCommand& command, SimBus& bus);

}  // namespace orvell::sim
