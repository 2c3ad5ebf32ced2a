/*
 * Builds the port list from one snapshot of the port entries and one probe of the gateways, both
 * made before the loop. The loop walks the numbers upwards, skips those without an entry, and
 * names the ones on offer with resolvedName().
 */
#include "serial/port_list.h"

#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "serial/gateway_address.h"
#include "serial/gateway_probe.h"
#include "serial/port_answers.h"
#include "serial/port_folder.h"

namespace orvell {

namespace {

// The gateway an entry names, or the device its links end at.
std::string resolvedName(const std::filesystem::path& entry) {
    if (namesGateway(entry)) {
        const GatewayEntry gateway = readGatewayEntry(entry);
        // An entry whose address cannot be read gets an empty name.
        return gateway.address ? gatewayText(*gateway.address) : std::string();
    }
    std::error_code error;
    // This overload reports failure instead of throwing; a link with a missing target is then
    // listed under its own path.
    const std::filesystem::path device = std::filesystem::canonical(entry, error);
    return error ? entry.string() : device.string();
}

}  // namespace

std::vector<ListedPort> listPorts() {
    const PortEntries entries = PortEntries::now();
    const std::map<int, bool> gateways =
        probeGateways(entries, kHighestListedPort, kGatewayProbeBudget);
    std::vector<ListedPort> ports;
    for (int number = 1; number <= kHighestListedPort; ++number) {
        const std::optional<std::filesystem::path> entry =
            entries.of(static_cast<unsigned>(number));
        if (!entry) {
            continue;
        }
        const auto gateway = gateways.find(number);
        // A false from the probe is final: only numbers absent from its map go to portAnswers().
        const bool offered = gateway != gateways.end() ? gateway->second : portAnswers(*entry);
        if (offered) {
            ports.push_back({number, resolvedName(*entry)});
        }
    }
    return ports;
}

}  // namespace orvell
