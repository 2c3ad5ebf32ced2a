#include "sim/collision.h"

#include <algorithm>

namespace orvell::sim {

Bytes collide(const Bytes& a, const Bytes& b) {
    const Bytes& longer = a.size() >= b.size() ? a : b;
    const Bytes& shorter = a.size() >= b.size() ? b : a;
    Bytes line = longer;
    for (std::size_t i = 0; i < shorter.size(); ++i) {
        line[i] = static_cast<std::uint8_t>(longer[i] & shorter[i]);
    }
    return line;
}

std::vector<Transmission> collideSimultaneous(std::vector<Transmission> replies) {
    std::vector<Transmission> onLine;
    for (Transmission& reply : replies) {
        const auto together =
            std::find_if(onLine.begin(), onLine.end(),
                         [&](const Transmission& t) { return t.delay == reply.delay; });
        if (together == onLine.end()) {
            onLine.push_back(std::move(reply));
        } else {
            together->bytes = collide(together->bytes, reply.bytes);
        }
    }
    return onLine;
}

}  // namespace orvell::sim
