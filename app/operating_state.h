#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "modbus/request_code.h"
#include "serial/receive_buffer.h"

namespace orvell {

enum SearchState : std::uint8_t { kSearchIdle = 0, kSearchRunning = 1, kSearchPaused = 2 };

// The one record through which pages, timers, the receive hand-off and the
// worker coordinate. Fields that two threads touch are atomics of their
// natural width; relaxed order is enough, since each is a single value read
// once per use. The receive buffer carries its own lock.
struct OperatingState {
    // COM numbers behind the entries of the port list (UI thread only).
    std::array<std::uint8_t, 20> portNumbers{};
    int portCount = 0;

    ReceiveBuffer receive;

    std::atomic<std::uint8_t> workerRun{0};
    std::atomic<std::uint32_t> searchRunning{0};
    std::atomic<RequestCode> pending{RequestCode::ReadCommParams};
    std::atomic<std::uint8_t> targetAddress{0};
    std::atomic<std::uint8_t> searchState{kSearchIdle};
    // Counts the searches begun: a worker still in a step of the last one
    // starts its probes over from the first address when it changes.
    std::atomic<std::uint32_t> searchesBegun{0};
    std::atomic<std::uint32_t> busPage{0};
    std::atomic<std::uint8_t> foundCount{0};
    std::array<std::atomic<std::uint8_t>, 256> found{};
    std::atomic<std::uint8_t> busPollIndex{0};
    std::atomic<std::uint8_t> monitoring{0};

    FilterInputs filterInputs() const {
        return {targetAddress.load(std::memory_order_relaxed),
                searchState.load(std::memory_order_relaxed),
                pending.load(std::memory_order_relaxed)};
    }
};

}  // namespace orvell
