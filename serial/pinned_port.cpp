/*
 * Chooses the lasting name for a port number: the gateway's address if its entry file holds a
 * valid one, otherwise the path of the entry or device.
 */
#include "serial/pinned_port.h"

#include "serial/gateway_address.h"

namespace orvell {

std::optional<std::string> pinnedPortName(const PortEntries& entries, unsigned number) {
    const std::optional<std::filesystem::path> entry = entries.of(number);
    if (!entry) {
        return std::nullopt;
    }
    if (namesGateway(*entry)) {
        const GatewayEntry gateway = readGatewayEntry(*entry);
        if (gateway.address) {
            return gatewayText(*gateway.address);
        }
    }
    // A gateway file without a usable address ends up here too.
    return entry->string();
}

}  // namespace orvell
