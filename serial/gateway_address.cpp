/*
 * Turns the text of a gateway entry into an address and back, and reads that text from the entry's
 * file. readGatewayEntry cuts out the first line and hands it to parseGatewayAddress, which takes
 * the scheme off, splits host from port and checks each part in turn. The first check that fails
 * ends the parse with a message for the user, so an entry comes back with either an address or a
 * problem. gatewayText writes the form that the parser reads.
 */
#include "serial/gateway_address.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <system_error>

namespace orvell {

namespace {

constexpr std::string_view kTransparentScheme = "tcp://";
constexpr std::string_view kModbusTcpScheme = "mbtcp://";
constexpr std::string_view kForms = "tcp://HOST:PORT or mbtcp://HOST[:PORT]";
// An entry holds one short line; a longer first line is not an address.
constexpr std::size_t kLongestLine = 512;

GatewayEntry problem(std::string text) {
    return {std::nullopt, std::move(text)};
}

// The carriage return counts as a blank because entry files are read in binary, where a line
// ending in CR LF keeps its CR.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Spelled out as ASCII ranges, so the locale has no say. A colon is not among them, which keeps an
// IPv6 address without brackets from passing as a name.
bool isHostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

bool isIpv6Address(const std::string& text) {
    std::array<unsigned char, 16> bytes{};
    return inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1;
}

// Where the port follows: the last colon, or the one right after the brackets of an IPv6
// host; npos when no port is named.
std::size_t portColon(std::string_view hostAndPort) {
    // Without brackets the last colon splits: gw:4001 gives 2, so the host is gw and the port text
    // 4001.
    if (!hostAndPort.starts_with('[')) {
        return hostAndPort.rfind(':');
    }
    const std::size_t close = hostAndPort.find(']');
    // For [::1]:502 the bracket closes at 4 and the port colon is at 5. The colons inside the
    // brackets are never taken for it.
    if (close == std::string_view::npos || close + 1 >= hostAndPort.size() ||
        hostAndPort[close + 1] != ':') {
        return std::string_view::npos;
    }
    return close + 1;
}

}  // namespace

bool namesGateway(const std::filesystem::path& entry) {
    // With the error code overload a missing or unreachable entry yields false instead of an
    // exception.
    std::error_code error;
    return std::filesystem::is_regular_file(entry, error);
}

std::string gatewayText(const GatewayAddress& gateway) {
    const std::string host = isIpv6Address(gateway.host) ? "[" + gateway.host + "]" : gateway.host;
    const std::string_view scheme =
        gateway.mode == GatewayMode::ModbusTcp ? kModbusTcpScheme : kTransparentScheme;
    return std::string(scheme) + host + ":" + std::to_string(gateway.port);
}

GatewayEntry parseGatewayAddress(std::string_view text) {
    const std::string_view address = trimmed(text);
    if (address.empty()) {
        return problem("the entry is empty; a gateway entry reads " + std::string(kForms));
    }
    const std::string quoted = "'" + std::string(address) + "'";
    GatewayAddress gateway;
    std::string_view hostAndPort;
    if (address.starts_with(kTransparentScheme)) {
        hostAndPort = address.substr(kTransparentScheme.size());
    } else if (address.starts_with(kModbusTcpScheme)) {
        hostAndPort = address.substr(kModbusTcpScheme.size());
        gateway.mode = GatewayMode::ModbusTcp;
    } else {
        return problem(quoted + " is not " + std::string(kForms));
    }
    const std::size_t colon = portColon(hostAndPort);
    const bool portGiven = colon != std::string_view::npos;
    // Only the Modbus TCP scheme has a default port to fall back on.
    if (!portGiven && gateway.mode == GatewayMode::Transparent) {
        return problem(quoted + " names no port; a gateway entry reads " + std::string(kForms));
    }
    std::string_view host = hostAndPort.substr(0, portGiven ? colon : hostAndPort.size());
    if (host.starts_with('[') && host.ends_with(']')) {
        // The host is kept without its brackets, the form inet_pton and the name lookup take.
        gateway.host = host.substr(1, host.size() - 2);
        if (!isIpv6Address(gateway.host)) {
            return problem(quoted + ": '" + gateway.host + "' is no IPv6 address");
        }
    } else if (!host.empty() && std::all_of(host.begin(), host.end(), isHostNameCharacter)) {
        gateway.host = host;
    } else {
        return problem(quoted +
                       ": the host is no name or address (an IPv6 address goes in "
                       "brackets)");
    }
    if (!portGiven) {
        gateway.port = kModbusTcpPort;
        return {gateway, {}};
    }
    const std::string_view portText = hostAndPort.substr(colon + 1);
    unsigned port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The number is parsed as unsigned, so 70000 is read whole and refused here rather than
    // wrapping in the 16-bit cast below.
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() ||
        port < 1 || port > 65535) {
        return problem(quoted + ": the port must be a number from 1 to 65535");
    }
    gateway.port = static_cast<std::uint16_t>(port);
    return {gateway, {}};
}

GatewayEntry readGatewayEntry(const std::filesystem::path& entry) {
    std::ifstream file(entry, std::ios::binary);
    if (!file) {
        return problem("cannot be read");
    }
    // One character more than the limit is read, which tells a line of exactly 512 characters from
    // a longer one without reading the whole file.
    std::array<char, kLongestLine + 1> line{};
    file.read(line.data(), static_cast<std::streamsize>(line.size()));
    const std::string_view read(line.data(), static_cast<std::size_t>(file.gcount()));
    const std::size_t lineEnd = read.find('\n');
    if (lineEnd == std::string_view::npos && read.size() > kLongestLine) {
        return problem("the first line is longer than any " + std::string(kForms));
    }
    // With no line break lineEnd is npos, and substr then takes all that was read.
    return parseGatewayAddress(read.substr(0, lineEnd));
}

}  // namespace orvell
