#pragma once

#include <string>

namespace orvell::cli {

// What became of a connection to a gateway, alike on every system.
inline constexpr char kGatewayRefused[] =
    "the gateway refuses the connection (nothing listens at that port, or it serves another "
    "client)";
inline constexpr char kGatewaySilent[] = "the gateway does not answer (no connection within 1.5 s)";
inline constexpr char kGatewayUnreachable[] =
    "the gateway's host cannot be reached (no route to it)";

// What the serial class's error code (CnComm::LastError(): errno on Linux,
// the system's error code on Windows) means to the operator, in a few words
// on one line.
std::string portErrorText(int error);

}  // namespace orvell::cli
