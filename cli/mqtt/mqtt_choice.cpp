/*
 * Checks watch's MQTT options and collects them into an MqttChoice. Names are first matched
 * against the two option tables, then each option is applied singly, with its own value checked at
 * once. Rules between options wait for mqttChoiceFault, which has to run after the last option
 * because the order on the command line is free. Faults travel as text, and an empty optional
 * means there is none.
 */
#include "cli/mqtt/mqtt_choice.h"

#include <array>

#include "cli/arguments/number_text.h"
#include "cli/mqtt/broker_address.h"
#include "cli/mqtt/topics.h"

namespace orvell::cli {

namespace {

// The tables decide which names are recognised and whether a value follows; applyMqttOption holds
// the matching branches. A new option needs both, since a name without a branch there is accepted
// and changes nothing.
constexpr std::array<std::string_view, 13> kValueOptions{
    "--mqtt",           "--mqtt-prefix", "--mqtt-bus",       "--mqtt-qos", "--mqtt-queue",
    "--mqtt-drain",     "--mqtt-user",   "--mqtt-password-file",         "--mqtt-cafile",
    "--mqtt-cert",      "--mqtt-key",    "--mqtt-discovery", "--mqtt-unit"};
constexpr std::array<std::string_view, 2> kFlagOptions{"--mqtt-temperature",
                                                       "--mqtt-discovery-remove"};

// The upper limits for --mqtt-queue, in messages, and --mqtt-drain, in seconds; 3600 is one hour.
constexpr long long kLargestQueue = 100'000'000;
constexpr long long kLongestDrain = 3600;

// Gives the number when it parses within lowest to highest, both included. Otherwise it returns
// nothing and fills `fault`, which stays untouched on success, so the caller can tell the two
// apart by `fault` alone.
std::optional<long long> numberOption(std::string_view text, long long lowest, long long highest,
                                      std::string_view option, std::string& fault) {
    const std::optional<long long> value = parseNumber(text, lowest, highest);
    if (!value) {
        fault = std::string(option) + " wants a number from " + std::to_string(lowest) + " to " +
                std::to_string(highest) + ", not " + std::string(text);
    }
    return value;
}

}  // namespace

bool isMqttOption(std::string_view name) {
    for (const std::string_view option : kValueOptions) {
        if (option == name) {
            return true;
        }
    }
    return name == kFlagOptions[0] || name == kFlagOptions[1];
}

// Answers by exclusion: a name that is not one of the two flags counts as taking a value, even an
// unknown one. Ask isMqttOption first.
bool mqttOptionTakesValue(std::string_view name) {
    return name != kFlagOptions[0] && name != kFlagOptions[1];
}

// Values are checked before they are stored, and an option given twice keeps its last value. The
// text and flag branches return at once on a fault, while the numeric ones leave theirs in `fault`
// for the common return at the end. For the two flags `value` is ignored.
std::optional<std::string> applyMqttOption(MqttChoice& choice, std::string_view name,
                                           std::string_view value) {
    std::string fault;
    if (name == "--mqtt") {
        // Only the text is kept, but this check is what lets mqttChoiceFault and the outlet parse
        // it again later and dereference the result without testing it.
        if (!parseBrokerAddress(value)) {
            return "--mqtt wants mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not " +
                   std::string(value);
        }
        choice.url = std::string(value);
    } else if (name == "--mqtt-prefix") {
        if (!acceptableTopicName(value, true)) {
            return "--mqtt-prefix " + std::string(value) +
                   ": letters, digits, '.', '-', '_' and '/' between levels only";
        }
        choice.prefix = std::string(value);
    } else if (name == "--mqtt-bus") {
        if (!acceptableTopicName(value, false)) {
            return "--mqtt-bus " + std::string(value) +
                   ": letters, digits, '.', '-' and '_' only";
        }
        choice.bus = std::string(value);
    } else if (name == "--mqtt-qos") {
        // The range 0 to 2 covers MQTT's three quality of service levels, so the cast to int loses
        // nothing.
        if (const auto qos = numberOption(value, 0, 2, name, fault)) {
            choice.qos = static_cast<int>(*qos);
        }
    } else if (name == "--mqtt-queue") {
        choice.queue = numberOption(value, 1, kLargestQueue, name, fault);
    } else if (name == "--mqtt-drain") {
        if (const auto seconds = numberOption(value, 0, kLongestDrain, name, fault)) {
            choice.drain = std::chrono::seconds{*seconds};
        }
    } else if (name == "--mqtt-user") {
        choice.user = std::string(value);
    } else if (name == "--mqtt-password-file") {
        choice.passwordFile = std::string(value);
    } else if (name == "--mqtt-cafile") {
        choice.caFile = std::string(value);
    } else if (name == "--mqtt-cert") {
        choice.certFile = std::string(value);
    } else if (name == "--mqtt-key") {
        choice.keyFile = std::string(value);
    } else if (name == "--mqtt-discovery") {
        if (value != "homeassistant") {
            return "--mqtt-discovery knows homeassistant only, not " + std::string(value);
        }
        choice.discovery = true;
    } else if (name == "--mqtt-discovery-remove") {
        choice.discoveryRemove = true;
    } else if (name == "--mqtt-temperature") {
        choice.temperature = true;
    } else if (name == "--mqtt-unit") {
        // The size counts bytes, not characters: a degree sign in UTF-8 takes two of the 16.
        if (value.empty() || value.size() > 16) {
            return "--mqtt-unit wants a unit such as kPa, MPa or bar";
        }
        choice.unit = std::string(value);
    }
    return fault.empty() ? std::nullopt : std::optional{fault};
}

std::optional<std::string> mqttChoiceFault(const MqttChoice& choice) {
    if (!choice.enabled()) {
        // Without a broker, a field that differs from its default reveals an MQTT option that
        // would have no effect. The comparison is the defaulted operator==, so a field added to
        // MqttChoice is covered too.
        if (choice != MqttChoice{}) {
            return "the --mqtt-* options need --mqtt BROKER";
        }
        return std::nullopt;
    }
    const bool tls = parseBrokerAddress(choice.url)->tls;
    if (!tls && (choice.caFile || choice.certFile || choice.keyFile)) {
        return "--mqtt-cafile, --mqtt-cert and --mqtt-key are for mqtts:// brokers";
    }
    // True when exactly one of the two is given; both or neither pass.
    if (choice.certFile.has_value() != choice.keyFile.has_value()) {
        return "a client certificate needs both --mqtt-cert and --mqtt-key";
    }
    if (choice.passwordFile && !choice.user) {
        return "--mqtt-password-file needs --mqtt-user";
    }
    if (choice.discovery && choice.discoveryRemove) {
        return "give --mqtt-discovery or --mqtt-discovery-remove, not both";
    }
    return std::nullopt;
}

}  // namespace orvell::cli
