#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace orvell {

// The highest port number the port list offers.
inline constexpr int kHighestListedPort = 20;
// What the gateways of the port folder may take of one listing, all together.
inline constexpr std::chrono::milliseconds kGatewayProbeBudget{250};

// A port that could be opened now, and what its name stands for: the device
// behind the link ("/dev/ttyUSB0") or the gateway ("tcp://HOST:PORT").
struct ListedPort {
    int number = 0;
    std::string resolvesTo;
    bool operator==(const ListedPort&) const = default;
};

// The ports from COM1 to COM20 that could be opened now, in number order:
// gateways that the gateway probe offers (see gateway_probe.h; tried side by
// side within kGatewayProbeBudget), and devices that no other program holds.
std::vector<ListedPort> listPorts();

}  // namespace orvell
