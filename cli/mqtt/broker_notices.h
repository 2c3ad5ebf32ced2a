#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "cli/mqtt/delivery_state.h"

namespace orvell::cli {

// What the watch says on standard error about its broker: the broker out of
// reach (lost, or not reached within a few seconds of the start) and its
// return, each once; the first reading dropped from the full queue while it
// is away, and at its return how many were dropped.
class BrokerNotices {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kGraceAtStart{3};

    BrokerNotices(std::string broker, std::size_t bound, Clock::time_point start);

    // The lines to say now, given the state now.
    std::vector<std::string> news(const DeliveryState& state, Clock::time_point now);

  private:
    std::string broker_;
    std::size_t bound_;
    Clock::time_point start_;
    bool away_ = false;
    long long losses_ = 0;
    long long connects_ = 0;
    long long droppedBefore_ = 0;  // dropped before this outage
    bool dropSaid_ = false;
};

// The line that closes a watch into a broker when readings were never
// delivered; empty when every reading was.
std::string undeliveredText(const std::string& broker, const DeliveryState& state,
                            std::chrono::seconds drain);
long long undeliveredReadings(const DeliveryState& state);

}  // namespace orvell::cli
