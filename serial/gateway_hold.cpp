#include "serial/gateway_hold.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace orvell {

namespace {

// A gateway may be held by more than one port at once; each hold is one entry.
struct Holds {
    std::mutex lock;
    std::vector<GatewayAddress> held;  // under lock
};

// One gateway, whatever mode the entry that names it reads: a second connection is the same
// trouble for it.
bool sameGateway(const GatewayAddress& a, const GatewayAddress& b) {
    return a.host == b.host && a.port == b.port;
}

Holds& holds() {
    static Holds instance;
    return instance;
}

}  // namespace

GatewayHold::GatewayHold(GatewayAddress gateway) : gateway_(std::move(gateway)) {
    Holds& all = holds();
    std::lock_guard guard(all.lock);
    all.held.push_back(gateway_);
}

GatewayHold::~GatewayHold() {
    Holds& all = holds();
    std::lock_guard guard(all.lock);
    all.held.erase(std::find(all.held.begin(), all.held.end(), gateway_));
}

bool gatewayHeld(const GatewayAddress& gateway) {
    Holds& all = holds();
    std::lock_guard guard(all.lock);
    return std::any_of(all.held.begin(), all.held.end(),
                       [&](const GatewayAddress& held) { return sameGateway(held, gateway); });
}

}  // namespace orvell
