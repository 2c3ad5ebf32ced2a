#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvell::cli {

// watch --mqtt: where the readings go and how. The password itself is never
// held here: only where it is read from, when the watch starts.
struct MqttChoice {
    std::string url;  // as given: mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; empty: no MQTT
    std::string prefix = "orvell";
    std::optional<std::string> bus;  // --mqtt-bus; the port's name made topic-safe otherwise
    int qos = 1;
    std::optional<long long> queue;  // readings held while the broker is away
    std::chrono::seconds drain{10};
    std::optional<std::string> user;
    std::optional<std::string> passwordFile;
    std::optional<std::string> caFile;
    std::optional<std::string> certFile;
    std::optional<std::string> keyFile;
    bool temperature = false;  // the temperature read and published with each pressure
    bool discovery = false;    // Home Assistant's discovery configs published
    bool discoveryRemove = false;
    std::string unit = "kPa";  // the pressure's unit, for the discovery configs

    bool enabled() const { return !url.empty(); }
    bool operator==(const MqttChoice&) const = default;
};

// Whether `name` is one of watch's MQTT options.
bool isMqttOption(std::string_view name);
// Whether the MQTT option `name` takes a value.
bool mqttOptionTakesValue(std::string_view name);
// Takes one MQTT option; the fault in words when its value is no good.
std::optional<std::string> applyMqttOption(MqttChoice& choice, std::string_view name,
                                           std::string_view value);
// The options taken together: the fault in words when they do not fit.
std::optional<std::string> mqttChoiceFault(const MqttChoice& choice);

}  // namespace orvell::cli
