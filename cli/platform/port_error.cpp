/*
 * Words a gateway's connection time-out from the limit itself.
 */
#include "cli/platform/port_error.h"

#include <array>
#include <cstdio>

#include "serial/gateway_connect.h"

namespace orvell::cli {

std::string gatewaySilentText() {
    std::array<char, 16> seconds{};
    // %g drops trailing zeros, so a count of 2000 would read "2" and 2500 "2.5".
    std::snprintf(seconds.data(), seconds.size(), "%g",
                  static_cast<double>(kGatewayConnectLimit.count()) / 1000.0);
    return std::string("the gateway does not answer (no connection within ") + seconds.data() +
           " s)";
}

}  // namespace orvell::cli
