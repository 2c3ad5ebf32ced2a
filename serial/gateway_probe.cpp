/*
 * Finds out which numbered ports with a gateway entry the port list can offer. A first pass reads
 * each entry, settles those that are unusable or already held, and starts an attempt for each of
 * the others. A second pass collects the outcomes. As the attempts share one deadline, waiting for
 * them in turn takes no longer than waiting for the slowest.
 */
#include "serial/gateway_probe.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "serial/gateway_address.h"
#include "serial/gateway_connect.h"
#include "serial/gateway_hold.h"
#include "serial/socket_calls.h"

namespace orvell {

namespace {

// Says what is wrong with an entry, the first time only: the port list drops
// down again and again, and the same complaint each time would drown the rest.
void complainOnce(const std::filesystem::path& entry, const std::string& problem) {
    static std::mutex lock;
    static std::set<std::string> said;
    // The problem is part of the key, so an entry that goes wrong in a new way is reported again.
    const std::string text = entry.string() + ": " + problem + "; not listed";
    // The set is shared by all callers, and the lock also keeps their lines from mixing.
    std::lock_guard guard(lock);
    if (said.insert(text).second) {
        std::fprintf(stderr, "OrvellModbusConfig: %s\n", text.c_str());
    }
}

std::optional<std::filesystem::path> gatewayEntryOf(const PortEntries& ports, int number) {
    const std::optional<std::filesystem::path> entry = ports.of(static_cast<unsigned>(number));
    // Serial devices get no place in the result; only plain files go on to be read as gateway
    // entries.
    if (!entry || !namesGateway(*entry)) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace

std::map<int, bool> probeGateways(const PortEntries& ports, int highest,
                                  std::chrono::milliseconds budget,
                                  const GatewayResolver& resolve) {
    // Fixed before any entry is read, so the time spent starting attempts comes out of the budget
    // too.
    const auto deadline = GatewayAttempt::Clock::now() + budget;
    std::map<int, bool> offered;
    std::map<int, std::filesystem::path> entries;
    std::map<int, std::unique_ptr<GatewayAttempt>> attempts;
    for (int number = 1; number <= highest; ++number) {
        const std::optional<std::filesystem::path> entry = gatewayEntryOf(ports, number);
        if (!entry) {
            continue;
        }
        const GatewayEntry gateway = readGatewayEntry(*entry);
        if (!gateway.address) {
            offered[number] = false;
            complainOnce(*entry, gateway.problem);
            continue;
        }
        if (gatewayHeld(*gateway.address)) {
            offered[number] = true;
            continue;
        }
        // Kept for the second pass, where an unknown host is reported under its entry's path.
        entries[number] = *entry;
        attempts[number] = std::make_unique<GatewayAttempt>(*gateway.address, deadline, resolve);
    }
    for (auto& [number, attempt] : attempts) {
        // Once one attempt has used up the budget, the later waits return at once with what their
        // threads have so far.
        const GatewayConnection connection = attempt->wait();
        offered[number] = connection.result == GatewayConnection::Result::Connected ||
                          connection.result == GatewayConnection::Result::Unfinished;
        if (connection.fd >= 0) {
            // The connection only served to show that the gateway answers; wait() made the socket
            // ours to close.
            closeSocket(connection.fd);
        }
        if (connection.result == GatewayConnection::Result::BadEntry) {
            complainOnce(entries[number], connection.problem);
        }
    }
    return offered;
}

}  // namespace orvell
