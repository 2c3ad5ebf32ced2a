#pragma once

#include <chrono>
#include <map>

#include "serial/gateway_resolve.h"
#include "serial/port_folder.h"

namespace orvell {

// The ports from COM1 to COM`highest` whose entry names a gateway, each with
// whether the port list offers it. The gateways are tried side by side, and
// the answer comes within `budget` however many of them do not answer (a full
// backlog, a name service that hangs). Offered are:
// - a gateway that accepted a connection;
// - a gateway whose attempt had not ended when the budget ran out: a VPN or a
//   cellular router may take longer to accept than a drop-down can wait, and
//   opening the port allows it more time and tells whether it answers;
// - a gateway this program holds a connection to (see gateway_hold.h), which
//   is not connected to again.
// Not offered are a gateway that refused or cannot be reached, and an entry
// that cannot name a gateway (empty, garbage, a port out of range, an unknown
// host), which says why on standard error once for the life of the program.
std::map<int, bool> probeGateways(const PortEntries& ports, int highest,
                                  std::chrono::milliseconds budget,
                                  const GatewayResolver& resolve = resolveGateway);

}  // namespace orvell
