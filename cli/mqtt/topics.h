#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvell::cli {

// A name made fit for one topic level: letters, digits, '.', '-' and '_'
// kept, every run of other characters one '_', none at either end; "bus" when
// nothing is left. "/dev/ttyUSB0" is "dev_ttyUSB0", "tcp://10.0.0.5:4001"
// "tcp_10.0.0.5_4001".
std::string topicSafe(std::string_view name);
// Whether `text` is a name the operator may give as topic levels: the
// characters topicSafe keeps and, where `levels`, '/' between non-empty levels.
bool acceptableTopicName(std::string_view text, bool levels);

// The topics of one bus: PREFIX/BUS/ADDRESS for each reading,
// PREFIX/BUS/ADDRESS/status for the instrument's availability, PREFIX/BUS/status
// for the process's own, and Home Assistant's discovery topics.
class Topics {
  public:
    Topics(std::string prefix, std::string bus);

    std::string reading(std::uint8_t address) const;
    std::string instrumentStatus(std::uint8_t address) const;
    std::string processStatus() const;
    // homeassistant/sensor/NODE/QUANTITY/config, NODE naming prefix, bus and address.
    std::string discoveryConfig(std::uint8_t address, std::string_view quantity) const;
    // The identifier of one instrument among all buses and prefixes: prefix, bus
    // and address, with '_' for every character Home Assistant's ids refuse.
    std::string instrumentId(std::uint8_t address) const;
    const std::string& bus() const { return bus_; }
    // Prefix and bus in the characters of an identifier: the client's id is made of it.
    const std::string& id() const { return idBase_; }

  private:
    std::string base_;  // PREFIX/BUS
    std::string bus_;
    std::string idBase_;
};

}  // namespace orvell::cli
