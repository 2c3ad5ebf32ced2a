#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/arguments/arguments.h"
#include "cli/mqtt/broker_notices.h"
#include "cli/mqtt/broker_session.h"
#include "cli/mqtt/instrument_availability.h"
#include "cli/mqtt/payloads.h"
#include "cli/mqtt/topics.h"

namespace orvell::cli {

// watch's readings into an MQTT broker: each poll a message, each
// instrument's availability, the process's own status with its last will,
// and Home Assistant's discovery configs where asked.
class MqttOutlet {
  public:
    // The outlet, its broker connecting (and, within a few seconds, connected
    // or said out of reach); nothing and the fault in `problem` when the
    // password cannot be read, TLS cannot be set up or the login is refused.
    static std::unique_ptr<MqttOutlet> start(const Arguments& a, std::string& problem);

    // A poll that was made. Its reading goes out, and its instrument's status where it changed.
    void polled(const PollOutcome& outcome);
    // A poll that could not be made (the line is lost): no reading, but a miss.
    void notPolled(std::uint8_t address);
    // Says what changed about the broker since the last call.
    void sayNews(std::ostream& err);
    // The broker's reason for refusing the login, once it did.
    std::optional<std::string> refusal() const;
    // The end: the process's status "offline", then up to --mqtt-drain for the
    // broker to take what waits. The watch's own status, or 2 naming the
    // readings never delivered.
    int finish(std::ostream& err, int status);
    // A watch that ended otherwise (output that cannot be written) still says
    // "offline", waiting a second for the broker to take it.
    ~MqttOutlet();
    MqttOutlet(const MqttOutlet&) = delete;
    MqttOutlet& operator=(const MqttOutlet&) = delete;

  private:
    MqttOutlet(const Arguments& a, Topics topics, std::unique_ptr<BrokerSession> session,
               std::size_t bound);
    void statusChange(std::uint8_t address, bool answered);

    std::string url_;
    std::chrono::seconds drain_;
    Topics topics_;
    std::unique_ptr<BrokerSession> session_;
    BrokerNotices notices_;
    std::map<std::uint8_t, InstrumentAvailability> availability_;
    bool offlineSaid_ = false;
};

// --mqtt-discovery-remove: the discovery configs of the listed instruments
// removed from the broker (empty retained messages); the exit status.
int removeDiscovery(const Arguments& a, std::ostream& err);

}  // namespace orvell::cli
