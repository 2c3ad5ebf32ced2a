#include "modbus/poll_tick.h"

#include <utility>

namespace orvell {

std::optional<PollRequest> acquisitionTick(const PollInputs& in) {
    if (!in.busPage || in.searchRunning || in.busPollIndex >= in.foundCount) {
        return std::nullopt;
    }
    return PollRequest{primaryValueRequest(in.addressAtIndex), RequestCode::PollBusValue, true};
}

MonitorTick monitorTick(const PollInputs& in, bool alternate) {
    if (!in.monitoring || in.searchRunning) {
        return {std::nullopt, alternate};
    }
    // The bus poll index is not checked against the found count here: before
    // any search, entry 0 of the found list holds address 1.
    PollRequest request = alternate ? PollRequest{compensationTemperatureQuery(),
                                                  RequestCode::PollCompensationTemperature, false}
                                    : PollRequest{primaryValueRequest(in.addressAtIndex),
                                                  RequestCode::PollPrimaryValue, false};
    return {std::move(request), !alternate};
}

}  // namespace orvell
