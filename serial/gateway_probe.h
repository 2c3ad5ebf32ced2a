#pragma once

#include <chrono>
#include <map>

#include "serial/gateway_resolve.h"

namespace orvell {

// The ports from COM1 to COM`highest` whose port folder entry names a
// gateway, each with whether the gateway accepted a connection. All are tried
// side by side, and the answer comes within `budget` however many of them do
// not answer (a refused port, a full backlog, a name service that hangs). An
// entry that cannot be a gateway (empty, garbage, a port out of range, an
// unknown host) counts as not answering, and why is written to standard error
// once for the life of the program.
std::map<int, bool> probeGateways(int highest, std::chrono::milliseconds budget,
                                  const GatewayResolver& resolve = resolveGateway);

}  // namespace orvell
