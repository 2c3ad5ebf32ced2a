/*
 * Takes a broker URL apart from left to right: the scheme sets TLS and the default port, the host
 * is cut off next, and what remains must be empty or a colon and a port. The first part that does
 * not fit ends the parse with nullopt.
 */
#include "cli/mqtt/broker_address.h"

#include "cli/arguments/number_text.h"

namespace orvell::cli {

namespace {

constexpr std::uint16_t kMqttPort = 1883;
constexpr std::uint16_t kMqttsPort = 8883;

// Looks at characters only, so "a..b" passes, while a '/' or '@' from a path or a user name does
// not.
bool plainHost(std::string_view host) {
    for (const char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return !host.empty();
}

}  // namespace

std::optional<BrokerAddress> parseBrokerAddress(std::string_view url) {
    BrokerAddress address;
    if (url.starts_with("mqtt://")) {
        url.remove_prefix(7);
        address.port = kMqttPort;
    } else if (url.starts_with("mqtts://")) {
        url.remove_prefix(8);
        address.tls = true;
        address.port = kMqttsPort;
    } else {
        return std::nullopt;
    }
    std::string_view rest;
    if (url.starts_with('[')) {
        const std::size_t close = url.find(']');
        // A closing bracket at index 1 means "[]", an empty host.
        if (close == std::string_view::npos || close == 1) {
            return std::nullopt;
        }
        // The brackets are dropped: "[::1]:1884" gives the host "::1" and leaves ":1884".
        address.host = std::string(url.substr(1, close - 1));
        for (const char c : address.host) {
            const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                             (c >= 'A' && c <= 'F') || c == ':' || c == '.';
            if (!hex) {
                return std::nullopt;
            }
        }
        rest = url.substr(close + 1);
    } else {
        const std::size_t colon = url.find(':');
        // Without a colon, find() gives npos and substr() takes the whole text. The cut is at the
        // first colon, which is why an IPv6 address needs its brackets.
        address.host = std::string(url.substr(0, colon));
        if (!plainHost(address.host)) {
            return std::nullopt;
        }
        rest = colon == std::string_view::npos ? std::string_view{} : url.substr(colon);
    }
    if (rest.empty()) {
        return address;
    }
    if (!rest.starts_with(':')) {
        return std::nullopt;
    }
    const std::optional<long long> port = parseNumber(rest.substr(1), 1, 65535);
    if (!port) {
        return std::nullopt;
    }
    address.port = static_cast<std::uint16_t>(*port);
    return address;
}

}  // namespace orvell::cli
