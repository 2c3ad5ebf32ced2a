#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvell::cli {

// mqtt://HOST[:PORT] (1883 by default) or mqtts://HOST[:PORT] (8883), HOST a
// name, an IPv4 address or an IPv6 address in brackets.
struct BrokerAddress {
    bool tls = false;
    std::string host;
    std::uint16_t port = 0;
};
std::optional<BrokerAddress> parseBrokerAddress(std::string_view url);

}  // namespace orvell::cli
