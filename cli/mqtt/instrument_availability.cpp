/*
 * Counts missed polls in a row and compares the outcome with the status last published; online_
 * starts empty, which differs from both true and false, so either status can come first.
 */
#include "cli/mqtt/instrument_availability.h"

namespace orvell::cli {

std::optional<std::string_view> InstrumentAvailability::afterPoll(bool answered) {
    misses_ = answered ? 0 : misses_ + 1;
    if (answered && online_ != true) {
        online_ = true;
        return "online";
    }
    if (misses_ >= kMissesUntilOffline && online_ != false) {
        online_ = false;
        return "offline";
    }
    return std::nullopt;
}

}  // namespace orvell::cli
