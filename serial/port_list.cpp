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

std::string devicePathOf(int number) {
    return R"(\\.\COM)" + std::to_string(number);
}

// The gateway an entry names, or the device its links end at.
std::string resolvedName(const std::filesystem::path& entry) {
    if (namesGateway(entry)) {
        const GatewayEntry gateway = readGatewayEntry(entry);
        return gateway.address
                   ? "tcp://" + gateway.address->host + ":" + std::to_string(gateway.address->port)
                   : std::string();
    }
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(entry, error);
    return error ? entry.string() : device.string();
}

}  // namespace

std::vector<ListedPort> listPorts() {
    const std::map<int, bool> gateways = probeGateways(kHighestListedPort, kGatewayProbeBudget);
    std::vector<ListedPort> ports;
    for (int number = 1; number <= kHighestListedPort; ++number) {
        const auto gateway = gateways.find(number);
        const bool answers = gateway != gateways.end() ? gateway->second : portAnswers(number);
        if (!answers) {
            continue;
        }
        const std::optional<std::filesystem::path> entry = resolveDevicePath(devicePathOf(number));
        ports.push_back({number, entry ? resolvedName(*entry) : std::string()});
    }
    return ports;
}

}  // namespace orvell
