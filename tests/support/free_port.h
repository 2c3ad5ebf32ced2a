#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace orvell::test {

// A port on the loopback interface that nothing is bound to now, below the range the system
// picks the local ports of connections from (32768 and up on Linux): a connection attempt to a
// port in that range where nothing listens yet may be given that very port as its own and
// connect to itself, and then hold the port the server is about to take.
inline std::uint16_t freeLoopbackPort() {
    constexpr int kFirst = 20000;
    constexpr int kCount = 12000;
    for (int tried = 0; tried < kCount; ++tried) {
        const auto port = static_cast<std::uint16_t>(kFirst + (getpid() * 7 + tried) % kCount);
        const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        local.sin_port = htons(port);
        const bool free = bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        close(probe);
        if (free) {
            return port;
        }
    }
    return 0;
}

}  // namespace orvell::test
