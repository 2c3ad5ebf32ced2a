#include "modbus/poll_tick.h"

namespace orvell {

namespace {

// Whether a poll still unanswered at its timer's next send went unanswered:
// certainly so when no other request took its answer's place (`ownCode` still
// the newest) or when nothing has arrived since it was sent.
bool unanswered(const PollInputs& in, RequestCode ownCode, std::uint64_t receivedAtSend) {
    return in.pending == ownCode || in.received == receivedAtSend;
}

// Counts a missed poll; true when it is the one that empties the value shown.
bool miss(std::uint8_t& missed) {
    if (missed >= kMissedPollsShownEmpty) {
        return false;  // shown empty already
    }
    ++missed;
    return missed == kMissedPollsShownEmpty;
}

}  // namespace

AcquisitionTick AcquisitionRound::tick(const PollInputs& in) {
    AcquisitionTick tick{.busPollIndex = in.busPollIndex};
    if (!in.busPage || in.searchRunning || in.found.empty()) {
        out_.reset();
        return tick;
    }
    const auto count = in.found.size();
    if (out_) {
        if (unanswered(in, RequestCode::PollBusValue, receivedAtSend_) &&
            miss(missed_[out_->address])) {
            tick.emptyCell = busValueCell(out_->index);
        }
        // Unless the index was set elsewhere meanwhile (the table built anew).
        if (in.busPollIndex == out_->index) {
            tick.busPollIndex = static_cast<std::uint8_t>(out_->index + 1U);
        }
    }
    // A search that found fewer than before leaves the index past the end.
    if (tick.busPollIndex >= count) {
        tick.busPollIndex = 0;
    }
    out_ = BusPoll{tick.busPollIndex, in.found[tick.busPollIndex]};
    receivedAtSend_ = in.received;
    tick.request = PollRequest{primaryValueRequest(out_->address), RequestCode::PollBusValue, true};
    return tick;
}

void AcquisitionRound::answered(BusPoll poll) {
    missed_[poll.address] = 0;
    if (out_ == poll) {
        out_.reset();
    }
}

MonitorTick MonitorRound::tick(const PollInputs& in) {
    if (!in.monitoring || in.searchRunning) {
        pollOut_ = false;
        queryOut_ = false;
        return {};
    }
    MonitorTick tick;
    if (in.monitoredAddress != watched_) {
        watched_ = in.monitoredAddress;
        startAfresh();
    }
    // Unanswered only when nothing at all has come since: several transmitters
    // answering it at once garble their replies, but they do know it.
    const bool silentQuery = queryOut_ && in.received == receivedAtSend_;
    if (silentQuery && unansweredQueries_ < kUnansweredQueriesGivenUp) {
        ++unansweredQueries_;
    }
    if (pollOut_ && !pollMayBeLost_ &&
        unanswered(in, RequestCode::PollPrimaryValue, receivedAtSend_)) {
        tick.emptyValue = miss(missed_);
    }
    const bool query =
        in.aaQueryCarried && queryNext_ && unansweredQueries_ < kUnansweredQueriesGivenUp;
    tick.request =
        query ? PollRequest{compensationTemperatureQuery(),
                            RequestCode::PollCompensationTemperature, false}
              : PollRequest{primaryValueRequest(watched_), RequestCode::PollPrimaryValue, false};
    pollOut_ = !query;
    pollMayBeLost_ = !query && silentQuery && queryAfterAnswer_ && !queryEverAnswered_;
    queryAfterAnswer_ = query && lastPollAnswered_;
    lastPollAnswered_ = lastPollAnswered_ && query;
    queryOut_ = query;
    receivedAtSend_ = in.received;
    queryNext_ = !queryNext_;
    return tick;
}

void MonitorRound::answered(std::uint8_t address) {
    if (address == watched_) {
        missed_ = 0;
        pollOut_ = false;
        lastPollAnswered_ = true;
    }
}

void MonitorRound::temperatureAnswered() {
    queryOut_ = false;
    unansweredQueries_ = 0;
    queryEverAnswered_ = true;
}

void MonitorRound::portOpened() {
    queryOut_ = false;
    unansweredQueries_ = 0;
    queryEverAnswered_ = false;
}

void MonitorRound::startAfresh() {
    missed_ = 0;
    pollOut_ = false;
    lastPollAnswered_ = false;
    pollMayBeLost_ = false;
    portOpened();
}

}  // namespace orvell
