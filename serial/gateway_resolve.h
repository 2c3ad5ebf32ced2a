#pragma once

#include <functional>
#include <string>
#include <vector>

#include "serial/gateway_address.h"
#include "serial/socket_calls.h"

namespace orvell {

// One socket address a gateway's host stands for.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// The socket addresses of a gateway, or why its host has none.
struct ResolvedGateway {
    std::vector<SocketAddress> addresses;
    std::string problem;  // set when `addresses` is empty
};

// Looks a gateway's host up; may block for as long as the name service takes.
using GatewayResolver = std::function<ResolvedGateway(const GatewayAddress&)>;

// The system's name service (getaddrinfo): the host's TCP addresses.
ResolvedGateway resolveGateway(const GatewayAddress& gateway);

}  // namespace orvell
