#include "cli/arguments/port_name.h"

#include "cli/arguments/number_text.h"
#include "serial/cn_comm.h"
#include "serial/gateway_address.h"
#include "serial/pinned_port.h"

namespace orvell::cli {

std::optional<PortName> parsePortName(std::string_view text) {
    if (text.starts_with("COM")) {
        const std::optional<long long> number =
            parseNumber(text.substr(3), 1, CnComm::kHighestPort);
        if (!number) {
            return std::nullopt;
        }
        return PortName{static_cast<int>(*number), {}};
    }
    if (text.starts_with("tcp://")) {
        if (!parseGatewayAddress(text).address) {
            return std::nullopt;
        }
        return PortName{0, std::string(text)};
    }
    if (text.starts_with("/")) {
        return PortName{0, std::string(text)};
    }
    return std::nullopt;
}

PortName pinnedPort(const PortName& port) {
    if (port.number <= 0) {
        return port;
    }
    const std::optional<std::string> name =
        pinnedPortName(PortEntries::now(), static_cast<unsigned>(port.number));
    return name ? PortName{0, *name} : port;
}

}  // namespace orvell::cli
