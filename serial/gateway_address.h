#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvell {

// How a gateway carries its RS-485 line over its TCP connection.
enum class GatewayMode : std::uint8_t {
    // "tcp://": the RTU bytes pass as they are, CRC included, and the AA frame with them.
    Transparent,
    // "mbtcp://": a Modbus TCP gateway (or a device with Ethernet of its own). Requests and
    // replies travel in MBAP form, the slave address as the unit id, without CRC; nothing
    // but Modbus frames passes.
    ModbusTcp,
};

// The port Modbus TCP is served on unless an address names another.
inline constexpr std::uint16_t kModbusTcpPort = 502;

// A serial-to-Ethernet gateway: one TCP connection to HOST:PORT carries the
// bytes of its RS-485 line, the way its mode says.
struct GatewayAddress {
    std::string host;  // a name, an IPv4 address, or an IPv6 address without brackets
    std::uint16_t port = 0;
    GatewayMode mode = GatewayMode::Transparent;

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

// The address in "tcp://HOST:PORT" or "mbtcp://HOST[:PORT]", HOST a name, an
// IPv4 address, or an IPv6 address in brackets, PORT 1 to 65535 (for mbtcp://
// kModbusTcpPort when left out). Blanks around it are ignored.
GatewayEntry parseGatewayAddress(std::string_view text);

// The address as an entry reads it, "tcp://HOST:PORT" or "mbtcp://HOST:PORT",
// an IPv6 host in brackets.
std::string gatewayText(const GatewayAddress& gateway);

// The address on the first line of a gateway entry file.
GatewayEntry readGatewayEntry(const std::filesystem::path& entry);

}  // namespace orvell
