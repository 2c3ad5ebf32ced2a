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
    PollRequest request = alternate ? PollRequest{compensationTemperatureQuery(),
                                                  RequestCode::PollCompensationTemperature, false}
                                    : PollRequest{primaryValueRequest(in.monitoredAddress),
                                                  RequestCode::PollPrimaryValue, false};
    return {std::move(request), !alternate};
}

}  // namespace orvell
