#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/rtu_frame.h"

namespace orvell::sim {

// Ways a transmitter can misbehave; any combination can be switched on.
struct Faults {
    // Hears nothing and says nothing, as if it were not on the bus.
    bool silent = false;
    // Its Modbus replies carry a wrong CRC.
    bool badCrc = false;
    // Random bytes sent right before each reply.
    std::uint8_t noiseBytes = 0;
    // Each reply starts this much later than the transmitter's latency would have it.
    std::chrono::milliseconds delay{0};
    // Its register reads (0x03) answer with this byte count and as many data bytes.
    std::optional<std::uint8_t> shortByteCount{};
    // Refuses every Modbus request with this exception code and changes nothing.
    std::optional<std::uint8_t> exceptionCode{};
    // Refuses every write with exception 4 (server device failure) and stores nothing.
    bool locked = false;
    // Echoes every write as if it were done, but stores nothing: the change silently does not
    // take.
    bool stuck = false;

    bool operator==(const Faults&) const = default;
};

// Reshapes a well-formed reply by the faults that alter its bytes: the short byte count, the
// wrong CRC (both only for Modbus replies), and the noise in front. `noise` holds the noise bytes.
Bytes applyFaults(Bytes reply, bool modbusReply, const Faults& faults,
                  std::span<const std::uint8_t> noise);

}  // namespace orvell::sim
