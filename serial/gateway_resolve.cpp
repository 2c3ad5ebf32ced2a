/*
 * Asks the system's name service for the addresses of a gateway's host and copies them into a list
 * that outlives the system's own, in the order given.
 */
#include "serial/gateway_resolve.h"

#ifndef _WIN32
#include <netdb.h>
#endif

#include <cstring>
#include <memory>

namespace orvell {

ResolvedGateway resolveGateway(const GatewayAddress& gateway) {
    // Comes first because Winsock refuses a lookup before it has been started.
    if (!startSockets()) {
        return {{}, "no sockets on this system"};
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int error =
        getaddrinfo(gateway.host.c_str(), std::to_string(gateway.port).c_str(), &hints, &found);
    if (error != 0) {
        return {{}, "host '" + gateway.host + "': " + gai_strerror(error)};
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
    ResolvedGateway resolved;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        SocketAddress address;
        // sockaddr_storage has room for an address of either IP family.
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = static_cast<socklen_t>(entry->ai_addrlen);
        resolved.addresses.push_back(address);
    }
    return resolved;
}

}  // namespace orvell
