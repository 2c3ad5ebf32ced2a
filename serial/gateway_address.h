#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvell {

// A serial-to-Ethernet gateway in transparent mode: the RTU bytes of its
// RS-485 line pass, CRC included, through one TCP connection to HOST:PORT.
struct GatewayAddress {
    std::string host;  // a name, an IPv4 address, or an IPv6 address without brackets
    std::uint16_t port = 0;

    bool operator==(const GatewayAddress&) const = default;
};

// A gateway entry as read: its address, or why it cannot be one.
struct GatewayEntry {
    std::optional<GatewayAddress> address;
    std::string problem;
};

// Whether a port folder entry names a gateway rather than a device: it is (or
// links to) a plain file.
bool namesGateway(const std::filesystem::path& entry);

// The address in "tcp://HOST:PORT", HOST a name, an IPv4 address, or an IPv6
// address in brackets, PORT 1 to 65535. Blanks around it are ignored.
GatewayEntry parseGatewayAddress(std::string_view text);

// The address as an entry reads it, "tcp://HOST:PORT", an IPv6 host in brackets.
std::string gatewayText(const GatewayAddress& gateway);

// The address on the first line of a gateway entry file.
GatewayEntry readGatewayEntry(const std::filesystem::path& entry);

}  // namespace orvell
