#include "sim/bus_model.h"

#include "sim/drift.h"

namespace orvell::sim {

namespace {

// Spreads the swings of neighbouring transmitters apart, in radians.
constexpr double kPhaseStep = 1.7;

}  // namespace

BusModel::BusModel(std::vector<Transmitter> transmitters, std::uint32_t seed)
    : transmitters_(std::move(transmitters)), random_(seed) {}

std::vector<Transmission> BusModel::hear(std::span<const std::uint8_t> frame, Clock::time_point now,
                                         const std::optional<LineSettings>& line) {
    std::vector<Transmission> replies;
    const bool query = is_temperature_query(frame);
    if (query) {
        ++temperature_queries_seen_;
    } else if (crc_matches(frame)) {
        ++requests_seen_[frame[0]];
    } else {
        return replies;
    }
    for (std::size_t i = 0; i < transmitters_.size(); ++i) {
        Transmitter& transmitter = transmitters_[i];
        const bool addressed = query ? i == query_responder_ : transmitter.address == frame[0];
        const bool hears =
            addressed && !transmitter.faults.silent &&
            (!line || line_matches(*line, transmitter.parity_code, transmitter.baud_code));
        if (!hears) {
            continue;
        }
        if (!query) {
            query_responder_ = i;
        }
        // Taken before the request can change the transmitter's line settings: the reply
        // still goes out at the old ones.
        const auto character =
            character_time(baud_rate_of(transmitter.baud_code), transmitter.parity_code);
        const Faults faults = transmitter.faults;
        const auto reply =
            !query && faults.exception_code
                ? exception_reply(transmitter.address, frame[1], *faults.exception_code)
                : respond(transmitter, frame, primary_value(i, now));
        if (reply) {
            replies.push_back(
                {apply_faults(*reply, !query, faults, random_bytes(faults.noise_bytes)),
                 faults.delay, character});
        }
    }
    return replies;
}

bool BusModel::set_faults(std::uint8_t address, const Faults& faults) {
    bool found = false;
    for (Transmitter& transmitter : transmitters_) {
        if (transmitter.address == address) {
            transmitter.faults = faults;
            found = true;
        }
    }
    return found;
}

Bytes BusModel::random_bytes(std::size_t count) {
    std::uniform_int_distribution<int> byte(0, 0xFF);
    Bytes bytes(count);
    for (std::uint8_t& value : bytes) {
        value = static_cast<std::uint8_t>(byte(random_));
    }
    return bytes;
}

float BusModel::primary_value(std::size_t index, Clock::time_point now) {
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const auto now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return drifting_pressure(transmitters_[index].base_pressure, now_ms,
                             kPhaseStep * static_cast<double>(index), noise(random_));
}

}  // namespace orvell::sim
