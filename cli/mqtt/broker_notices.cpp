/*
 * Compares each delivery state with the counts kept from the call before and words the differences
 * as lines for the user. news() is meant to be called again and again with the states of one
 * session, since its counters and flags carry an outage from its first line to its last. The
 * closing summary is separate and rests on the state it is given alone.
 */
#include "cli/mqtt/broker_notices.h"

namespace orvell::cli {

BrokerNotices::BrokerNotices(std::string broker, std::size_t bound, Clock::time_point start)
    : broker_(std::move(broker)), bound_(bound), start_(start) {}

std::vector<std::string> BrokerNotices::news(const DeliveryState& state, Clock::time_point now) {
    std::vector<std::string> lines;
    const std::string waiting = "polling goes on, readings wait in memory (up to " +
                                std::to_string(bound_) + ")";
    // Counts, not the connected flag, reveal a loss: if losses go from 0 to 1 and connects from 1
    // to 2 between two calls, both the loss and the return are said in this one call.
    if (state.losses > losses_ && !away_) {
        away_ = true;
        lines.push_back("the broker " + broker_ + " is out of reach (" + state.lossCause +
                        "); " + waiting);
    } else if (state.connects == 0 && !away_ && now - start_ >= kGraceAtStart) {
        away_ = true;
        const std::string cause = state.lossCause.empty() ? "" : " (" + state.lossCause + ")";
        lines.push_back("the broker " + broker_ + " is out of reach" + cause + "; " + waiting);
    }
    // Taken over during an outage too, so that a further loss within it is not announced as a new
    // one after the return.
    losses_ = state.losses;
    if (away_ && state.droppedReadings > droppedBefore_ && !dropSaid_) {
        dropSaid_ = true;
        lines.push_back("the queue for the broker is full (" + std::to_string(bound_) +
                        " readings): the oldest are dropped");
    }
    if (away_ && state.connected && state.connects > connects_) {
        away_ = false;
        std::string back = "the broker " + broker_ + " is back; " +
                           std::to_string(state.waitingAtReturn) + " readings waiting go out";
        if (state.droppedReadings > droppedBefore_) {
            back += ", " + std::to_string(state.droppedReadings - droppedBefore_) +
                    " dropped while it was away";
        }
        lines.push_back(back);
        // The total becomes the base for the next outage: with 40 before and 55 now, this return
        // said 15 and the next counts from 55.
        droppedBefore_ = state.droppedReadings;
        dropSaid_ = false;
    }
    connects_ = state.connects;
    return lines;
}

long long undeliveredReadings(const DeliveryState& state) {
    // The cast keeps the sum signed; the waiting count is a size_t and could turn the whole sum
    // unsigned.
    return static_cast<long long>(state.waitingReadings) + state.droppedReadings +
           state.lostReadings;
}

std::string undeliveredText(const std::string& broker, const DeliveryState& state,
                            std::chrono::seconds drain) {
    const long long never = undeliveredReadings(state);
    if (never == 0) {
        return {};
    }
    std::string text = std::to_string(never) + " readings were never delivered to " + broker +
                       " (" + std::to_string(state.droppedReadings) +
                       " dropped from the full queue, " + std::to_string(state.waitingReadings) +
                       " still waiting after " + std::to_string(drain.count()) + " s";
    if (state.lostReadings > 0) {
        text += ", " + std::to_string(state.lostReadings) + " at QoS 0 lost with the connection";
    }
    return text + ")";
}

}  // namespace orvell::cli
