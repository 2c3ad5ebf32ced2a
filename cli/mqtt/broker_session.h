#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/mqtt/broker_address.h"
#include "cli/mqtt/delivery_state.h"
#include "cli/mqtt/publish_queue.h"

namespace orvell::cli {

struct SessionSettings {
    BrokerAddress broker;
    std::string clientId;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> caFile;
    std::optional<std::string> certFile;
    std::optional<std::string> keyFile;
    int qos = 1;
    std::optional<Message> will;     // set by the broker when the connection dies
    std::vector<Message> onConnect;  // published at every connection, before what waits
    std::size_t bound = 1;           // of the queue
};

// The connection to one broker, kept on a network thread of its own: it
// reconnects after a loss until it is closed, and hands the queued messages on
// in order (those posted within a tenth of a second together), a window of them at a time, each kept until the broker took it
// (QoS 1 and 2) or it was sent (QoS 0). After a reconnection the messages that
// were on their way go again first, and new ones follow once they are taken.
// Without libmosquitto in the build, or on the system (it is loaded only here, at the first
// session), start() says so.
class BrokerSession {
  public:
    using Clock = std::chrono::steady_clock;

    // What says that this build has no MQTT client (the Windows build) or that the system's
    // cannot be loaded; nothing where it can.
    static std::optional<std::string> absence();
    // The session, connecting; nothing and the fault in `problem` when it cannot be set up.
    static std::unique_ptr<BrokerSession> start(SessionSettings settings, std::string& problem);
    ~BrokerSession();
    BrokerSession(const BrokerSession&) = delete;
    BrokerSession& operator=(const BrokerSession&) = delete;

    void post(Message message);
    DeliveryState state() const;
    // Waits until the first connection is made or refused, or `until`.
    void awaitConnection(Clock::time_point until) const;
    // Waits until the broker took every message, refused the login, or `until`.
    void awaitDelivery(Clock::time_point until) const;

    struct Impl;

  private:
    explicit BrokerSession(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvell::cli
