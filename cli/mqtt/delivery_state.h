#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace orvell::cli {

// Where the delivery to the broker stands, as the broker session reports it.
struct DeliveryState {
    bool connected = false;
    long long connects = 0;  // connections made so far
    long long losses = 0;    // connections lost so far
    std::string lossCause;   // the last loss's or failed attempt's, in words
    std::optional<std::string> refusal;  // the broker's reason for refusing the login
    std::size_t waitingReadings = 0;     // queued or handed on, not yet taken by the broker
    long long droppedReadings = 0;       // dropped from the full queue
    long long lostReadings = 0;          // QoS 0 readings on their way when the line broke
    std::size_t waitingAtReturn = 0;     // readings waiting when the last connection was made
};

}  // namespace orvell::cli
