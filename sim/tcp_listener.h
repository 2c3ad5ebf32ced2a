#pragma once

#include <string>
#include <string_view>

#include "sim/unique_fd.h"

namespace orvell::sim {

// How a master's gateway entry begins the address it names: a gateway in transparent mode
// (RTU frames on the connection), or a Modbus TCP gateway.
inline constexpr std::string_view kTransparentScheme = "tcp://";
inline constexpr std::string_view kModbusTcpScheme = "mbtcp://";

// A non-blocking TCP socket listening at "HOST:PORT": HOST a name or an IPv4
// address, or an IPv6 address in brackets; PORT 0 picks a free port.
// `address` becomes where it listens, as a master's gateway entry names it
// with `scheme`: tcp://127.0.0.1:40731. Throws std::runtime_error.
UniqueFd listenAt(const std::string& hostPort, std::string_view scheme, std::string& address);

// "HOST:PORT" of a gateway entry's address: what follows its scheme.
std::string hostPortOf(const std::string& address);

// A connection waiting at the listener, non-blocking; invalid when none waits.
UniqueFd acceptConnection(int listenFd);

}  // namespace orvell::sim
