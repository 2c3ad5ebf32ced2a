#pragma once

#include <cstdint>
#include <optional>

#include "modbus/frames.h"
#include "modbus/request_code.h"

namespace orvell {

// What the two poll timers read from the operating state on a tick.
struct PollInputs {
    bool busPage = false;        // the bus acquisition page is shown
    bool searchRunning = false;  // a search is running (not paused)
    bool monitoring = false;     // live monitoring is on
    std::uint8_t busPollIndex = 0;
    std::uint8_t foundCount = 0;
    std::uint8_t addressAtIndex = 0;    // the found-instrument entry at the bus poll index
    std::uint8_t monitoredAddress = 1;  // the instrument live monitoring watches
};

// A request a tick sends: write the frame, then store the code.
struct PollRequest {
    Frame frame;
    RequestCode code = RequestCode::ReadCommParams;
    bool resetReceive = false;  // empty the receive buffer after storing the code
    bool operator==(const PollRequest&) const = default;
};

// Acquisition timer (1, 300 ms): reads the primary value of each found
// instrument in turn while the bus acquisition page is shown and no search
// runs. The worker moves the bus poll index on when a value arrives.
std::optional<PollRequest> acquisitionTick(const PollInputs& in);

// Monitor timer (2, 1000 ms): while monitoring is on and no search runs,
// alternates the primary-value poll of the monitored instrument with the
// compensation temperature query. The bus acquisition moves on from
// instrument to instrument; the monitored one stays until the operator
// chooses another. `alternate` is the timer's
// alternation flag, which flips on every tick that sends.
struct MonitorTick {
    std::optional<PollRequest> request;
    bool alternate = false;
    bool operator==(const MonitorTick&) const = default;
};
MonitorTick monitorTick(const PollInputs& in, bool alternate);

}  // namespace orvell
