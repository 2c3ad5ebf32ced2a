// A build without libmosquitto (the Windows build): the option says so.
#include "cli/mqtt/broker_session.h"

namespace orvell::cli {

struct BrokerSession::Impl {};

std::optional<std::string> BrokerSession::absence() {
    return "--mqtt: MQTT is not in this build of orvell-cli";
}

std::unique_ptr<BrokerSession> BrokerSession::start(SessionSettings, std::string& problem) {
    problem = *absence();
    return nullptr;
}

BrokerSession::~BrokerSession() = default;
void BrokerSession::post(Message) {}
DeliveryState BrokerSession::state() const { return {}; }
void BrokerSession::awaitConnection(Clock::time_point) const {}
void BrokerSession::awaitDelivery(Clock::time_point) const {}

}  // namespace orvell::cli
