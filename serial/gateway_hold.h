#pragma once

#include "serial/gateway_address.h"

namespace orvell {

// The gateways this program holds a connection to. Many serial servers serve
// one client: a second connection makes them drop the one they serve, or is
// refused. So nothing that only wants to know whether a gateway answers
// connects to one that is held here; being held, it answers.
class GatewayHold {
  public:
    explicit GatewayHold(GatewayAddress gateway);
    ~GatewayHold();
    GatewayHold(const GatewayHold&) = delete;
    GatewayHold& operator=(const GatewayHold&) = delete;

  private:
    GatewayAddress gateway_;
};

// Whether a connection of this program to `gateway` is held now.
bool gatewayHeld(const GatewayAddress& gateway);

}  // namespace orvell
