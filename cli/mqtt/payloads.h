#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/mqtt/topics.h"

namespace orvell::cli {

// One poll of one instrument: what it read, or why it read nothing.
struct PollOutcome {
    std::string time;  // ISO-8601, UTC, milliseconds
    std::uint8_t address = 0;
    std::optional<float> pressure;
    std::optional<float> temperature;
    std::string cause;  // in words, where the pressure is missing
};

// {"time":...,"address":3,"pressure":102.525[,"temperature":21.5]}, or for a
// poll that failed {"time":...,"address":3,"error":"..."} with no value.
std::string readingPayload(const PollOutcome& outcome);

// Home Assistant's discovery config of one sensor of one instrument:
// "pressure" or "temperature", its unit, its device class, and availability
// from both the process's and the instrument's status topics.
std::string discoveryPayload(const Topics& topics, std::uint8_t address,
                             std::string_view quantity, std::string_view unit);

}  // namespace orvell::cli
