/*
 * Turns one frame heard on the bus into the replies it draws, each with its start delay and
 * character time. Transmitters that hear the frame build their replies in bus order, and Modbus
 * replies that overlap on the line are then merged. State carries over between calls: who answers
 * the next temperature query, the wake delays not yet spent, and the random source, whose order of
 * draws matters. Transmitters are known by index, so connecting appends and disconnecting has to
 * correct the remembered index.
 */
#include "sim/bus_model.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "sim/collision.h"
#include "sim/drift.h"
#include "sim/faulty_response.h"

namespace orvell::sim {

namespace {

// Spreads the swings of neighbouring transmitters apart, in radians.
constexpr double kPhaseStep = 1.7;

}  // namespace

BusModel::BusModel(std::vector<Transmitter> transmitters, std::uint32_t seed,
                   std::optional<std::uint8_t> absentException)
    : transmitters_(std::move(transmitters)), absentException_(absentException), random_(seed) {}

std::vector<Transmission> BusModel::hear(std::span<const std::uint8_t> frame, Clock::time_point now,
                                         const std::optional<LineSettings>& line,
                                         FrameCutting cutting) {
    std::vector<Transmission> replies;
    const bool query = isTemperatureQuery(frame);
    // The query is recognised first because the CRC check is for Modbus frames only; a frame that
    // fails it is dropped before it is counted.
    if (!query && !crcMatches(frame)) {
        return replies;
    }
    // Only one way of cutting counts, so bytes that are also passed in cut by silence alone are
    // not counted twice.
    if (cutting == FrameCutting::ByLengthAndSilence) {
        ++(query ? temperatureQueriesSeen_ : requestsSeen_[frame[0]]);
    }
    bool anyHears = false;
    for (std::size_t i = 0; i < transmitters_.size(); ++i) {
        Transmitter& transmitter = transmitters_[i];
        // An empty queryResponder_ equals no index, so nobody answers the query then.
        const bool addressed = query ? i == queryResponder_ : transmitter.address == frame[0];
        const bool hears =
            addressed && transmitter.cutting == cutting && !transmitter.faults.silent &&
            (!line || lineMatches(*line, transmitter.parityCode, transmitter.baudCode));
        if (!hears) {
            continue;
        }
        anyHears = true;
        if (!query) {
            queryResponder_ = i;
        }
        // Taken before the request can change the transmitter's line settings: the reply
        // still goes out at the old ones.
        const auto character =
            characterTime(baudRateOf(transmitter.baudCode), transmitter.parityCode);
        const Faults faults = transmitter.faults;
        // The value is drawn for each transmitter that hears, reply or not; the noise bytes come
        // next and the latency last, in the order of the initialiser. Reordering these changes
        // what a seed gives.
        const auto reply = respondWithFaults(transmitter, frame, primaryValue(i, now));
        if (reply) {
            replies.push_back({applyFaults(*reply, !query, faults, randomBytes(faults.noiseBytes)),
                               turnaround(transmitter), character});
        }
    }
    if (query) {
        return replies;
    }
    // Address 0 is the Modbus broadcast, which gets no reply, so no exception goes out for it
    // either.
    if (!anyHears && absentException_ && frame[0] != 0 &&
        cutting == FrameCutting::ByLengthAndSilence) {
        // The gateway's own line, which a bus behind a gateway always gives.
        const LineSettings gateway = line.value_or(LineSettings{});
        replies.push_back({exceptionReply(frame[0], frame[1], *absentException_),
                           std::chrono::milliseconds{0},
                           characterTime(gateway.baudRate, gateway.parityCode)});
    }
    // Only transmitters at one address answer one Modbus request together.
    return collideOverlapping(std::move(replies));
}

void BusModel::connect(const Transmitter& transmitter) {
    transmitters_.push_back(transmitter);
}

bool BusModel::disconnect(std::uint8_t address) {
    const auto last = std::find_if(transmitters_.rbegin(), transmitters_.rend(),
                                   [&](const Transmitter& t) { return t.address == address; });
    if (last == transmitters_.rend()) {
        return false;
    }
    // With the match at index 1 of 3, last is two steps from rend, so index is 1. A responder at
    // index 2 then becomes 1, still the same transmitter.
    const auto index = static_cast<std::size_t>(std::distance(last, transmitters_.rend()) - 1);
    transmitters_.erase(std::next(last).base());
    if (queryResponder_ == index) {
        queryResponder_.reset();
    } else if (queryResponder_ && *queryResponder_ > index) {
        --*queryResponder_;
    }
    return true;
}

bool BusModel::setFaults(std::uint8_t address, const Faults& faults) {
    bool found = false;
    for (Transmitter& transmitter : transmitters_) {
        if (transmitter.address == address) {
            transmitter.faults = faults;
            found = true;
        }
    }
    return found;
}

std::chrono::milliseconds BusModel::turnaround(Transmitter& transmitter) {
    const Latency& latency = transmitter.latency;
    // The wake delay is reset as it is read, so only the first reply carries it. With a draw of 20
    // ms, a delay fault of 40 and a wake delay of 100, that reply starts after 160 ms.
    const std::chrono::milliseconds later =
        transmitter.faults.delay + std::exchange(transmitter.wakeDelay, {});
    // A fixed latency takes nothing from the random source, so the other draws of a seed stay
    // as they were.
    if (latency.most <= latency.least) {
        return latency.least + later;
    }
    std::uniform_int_distribution<std::chrono::milliseconds::rep> drawn(latency.least.count(),
                                                                        latency.most.count());
    return std::chrono::milliseconds{drawn(random_)} + later;
}

Bytes BusModel::randomBytes(std::size_t count) {
    std::uniform_int_distribution<int> byte(0, 0xFF);
    Bytes bytes(count);
    for (std::uint8_t& value : bytes) {
        value = static_cast<std::uint8_t>(byte(random_));
    }
    return bytes;
}

float BusModel::primaryValue(std::size_t index, Clock::time_point now) {
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const auto nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const double minutes = std::chrono::duration<double, std::ratio<60>>(now - started_).count();
    // A leak of 2 a minute has taken 3 off the value after 90 seconds.
    const float leaked = static_cast<float>(transmitters_[index].leakPerMinute * minutes);
    return driftingPressure(transmitters_[index].basePressure, nowMs,
                            kPhaseStep * static_cast<double>(index), noise(random_)) -
           leaked;
}

}  // namespace orvell::sim
