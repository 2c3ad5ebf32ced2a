/*
 * Makes the topic names and identifiers for one bus. Names are cleaned or checked by the free
 * functions first; Topics then joins its parts without checking them again.
 */
#include "cli/mqtt/topics.h"

namespace orvell::cli {

namespace {

bool keptInTopic(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '-' || c == '_';
}

std::string idSafe(std::string_view text) {
    std::string id(text);
    for (char& c : id) {
        c = keptInTopic(c) && c != '.' ? c : '_';
    }
    return id;
}

}  // namespace

std::string topicSafe(std::string_view name) {
    std::string safe;
    bool gap = false;
    for (const char c : name) {
        if (!keptInTopic(c)) {
            gap = true;
            continue;
        }
        // The underscore is written only once a kept character follows, and not at the start: "/a
        // b//" becomes "a_b".
        if (gap && !safe.empty()) {
            safe += '_';
        }
        gap = false;
        safe += c;
    }
    return safe.empty() ? "bus" : safe;
}

bool acceptableTopicName(std::string_view text, bool levels) {
    if (text.empty() || text.front() == '/' || text.back() == '/') {
        return false;
    }
    char previous = 0;
    for (const char c : text) {
        // In "a//b" the second slash follows another and is refused. The wildcards '+' and '#'
        // fail keptInTopic.
        const bool separator = levels && c == '/' && previous != '/';
        if (!keptInTopic(c) && !separator) {
            return false;
        }
        previous = c;
    }
    return true;
}

// Members are initialised in the order they are declared: base_ uses `bus` before it is moved, and
// idBase_ has to read bus_ afterwards.
Topics::Topics(std::string prefix, std::string bus)
    : base_(prefix + "/" + bus), bus_(std::move(bus)), idBase_(idSafe(prefix + "_" + bus_)) {}

std::string Topics::reading(std::uint8_t address) const {
    return base_ + "/" + std::to_string(address);
}

std::string Topics::instrumentStatus(std::uint8_t address) const {
    return reading(address) + "/status";
}

// Cannot clash with a reading's topic, whose last level is a number.
std::string Topics::processStatus() const { return base_ + "/status"; }

std::string Topics::discoveryConfig(std::uint8_t address, std::string_view quantity) const {
    return "homeassistant/sensor/" + instrumentId(address) + "/" + std::string(quantity) +
           "/config";
}

std::string Topics::instrumentId(std::uint8_t address) const {
    return idBase_ + "_" + std::to_string(address);
}

}  // namespace orvell::cli
