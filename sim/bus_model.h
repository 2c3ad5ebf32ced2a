#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "sim/frame_cutter.h"
#include "sim/line_codes.h"
#include "sim/rtu_frame.h"
#include "sim/transmitter.h"

namespace orvell::sim {

// A reply a transmitter puts on the line.
struct Transmission {
    Bytes bytes;
    // How long after the request the reply starts.
    std::chrono::milliseconds delay{0};
    // The character time at the transmitter's baud rate and parity when it heard the request:
    // how long each byte takes on the line.
    Clock::duration characterTime{};

    bool operator==(const Transmission&) const = default;
};

// The transmitters on one bus, deciding which of them hear a frame and what they answer.
// A Modbus frame with a right CRC reaches every transmitter at its address; two at one address
// both answer, and replies that overlap on the line collide (see collision.h). Each reply starts
// its transmitter's latency, drawn from the seeded random source, plus any delay fault after the
// request. The AA query has no
// address: the transmitter that last heard a Modbus frame addressed to it answers it, before any
// such frame the first transmitter; when that one leaves the bus, nobody until a transmitter
// hears a request again. Not thread-safe; its owner locks.
class BusModel {
  public:
    // `absentException`: a gateway in front of the transmitters, which answers a request to an
    // address that none of them answers with this exception (0x0A: no path, 0x0B: the target
    // did not respond) as soon as the request is in; none: nobody answers it.
    BusModel(std::vector<Transmitter> transmitters, std::uint32_t seed,
             std::optional<std::uint8_t> absentException = std::nullopt);

    // One frame heard at `now`, as the transmitters that cut frames this way cut it: the line's
    // frames are cut by length and silence, and are the ones counted. With `line` set, a
    // transmitter whose baud rate or parity differ from the line's does not hear it.
    std::vector<Transmission> hear(std::span<const std::uint8_t> frame, Clock::time_point now,
                                   const std::optional<LineSettings>& line,
                                   FrameCutting cutting = FrameCutting::ByLengthAndSilence);

    const std::vector<Transmitter>& transmitters() const { return transmitters_; }
    // Switches the faults of the transmitters at this address; false when there is none.
    bool setFaults(std::uint8_t address, const Faults& faults);
    // A transmitter joins the bus, after those on it.
    void connect(const Transmitter& transmitter);
    // The transmitter at this address that joined last leaves the bus; false when there is none.
    bool disconnect(std::uint8_t address);
    // Modbus frames with a right CRC on the line for this address, answered or not.
    std::uint64_t requestsSeen(std::uint8_t address) const { return requestsSeen_[address]; }
    std::uint64_t temperatureQueriesSeen() const { return temperatureQueriesSeen_; }
    // Random bytes, for noise and floods.
    Bytes randomBytes(std::size_t count);

  private:
    float primaryValue(std::size_t index, Clock::time_point now);
    // How long after the request this transmitter's reply starts; spends its wake delay.
    std::chrono::milliseconds turnaround(Transmitter& transmitter);

    std::vector<Transmitter> transmitters_;
    std::optional<std::uint8_t> absentException_;
    // Nobody, once the one that was disconnects, until a transmitter hears a request.
    std::optional<std::size_t> queryResponder_ = 0;
    std::array<std::uint64_t, 256> requestsSeen_{};
    std::uint64_t temperatureQueriesSeen_ = 0;
    std::minstd_rand random_;
    // Where the transmitters' leaks start from.
    Clock::time_point started_ = Clock::now();
};

}  // namespace orvell::sim
