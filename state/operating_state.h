#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "modbus/poll_tick.h"
#include "modbus/request_code.h"
#include "serial/receive_buffer.h"
#include "state/work_signal.h"

namespace orvell {

enum SearchState : std::uint8_t { kSearchIdle = 0, kSearchRunning = 1, kSearchPaused = 2 };

// The order of the fields that are single values read once per use (see OperatingState).
inline constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

// The one record through which pages, timers, the receive hand-off and the
// worker coordinate. Fields that two threads touch are atomics of their
// natural width; relaxed order is enough where a field is a single value read
// once per use. The found list is published by its count (see addFound). The
// receive buffer carries its own lock.
struct OperatingState {
    // COM numbers behind the entries of the port list (UI thread only).
    std::array<std::uint8_t, 20> portNumbers{};
    int portCount = 0;

    ReceiveBuffer receive;
    // Rung after a reply is marked ready and after every change of the search
    // state; the worker sleeps on it.
    WorkSignal work;

    std::atomic<std::uint8_t> workerRun{0};
    std::atomic<std::uint32_t> searchRunning{0};
    std::atomic<RequestCode> pending{RequestCode::ReadCommParams};
    std::atomic<std::uint8_t> targetAddress{0};
    // The address the last change of slave address was sent to.
    std::atomic<std::uint8_t> addressChangedFrom{0};
    std::atomic<std::uint8_t> searchState{kSearchIdle};
    // Counts the searches begun: a worker still in a step of the last one
    // starts its probes over from the first address when it changes.
    std::atomic<std::uint32_t> searchesBegun{0};
    std::atomic<std::uint32_t> busPage{0};
    std::atomic<std::uint8_t> foundCount{0};
    std::array<std::atomic<std::uint8_t>, 256> found{};
    std::atomic<std::uint8_t> busPollIndex{0};
    std::atomic<std::uint8_t> monitoring{0};
    // The instrument chosen in the measurement page's slave list; 0 while none
    // is chosen, and monitoring then watches the target slave address.
    std::atomic<std::uint8_t> chosenSlave{0};

    // The two poll timers' own records: the poll each has out and the polls
    // each instrument has missed (UI thread only: the timers tick there, and
    // the worker records the values it shows there).
    AcquisitionRound acquisition;
    MonitorRound monitor;

    // Appends a found address and returns its position (the worker, one step
    // at a time, on the UI thread). The count is
    // stored after the address with release order, so a reader that loads the
    // count with foundSoFar() sees every address below it.
    int addFound(std::uint8_t address) {
        const std::uint8_t position = foundCount.load(std::memory_order_relaxed);
        found[position].store(address, std::memory_order_relaxed);
        foundCount.store(static_cast<std::uint8_t>(position + 1), std::memory_order_release);
        return position;
    }
    std::uint8_t foundSoFar() const { return foundCount.load(std::memory_order_acquire); }

    std::uint8_t monitoredAddress() const {
        const std::uint8_t chosen = chosenSlave.load(std::memory_order_relaxed);
        return chosen != 0 ? chosen : targetAddress.load(std::memory_order_relaxed);
    }

    FilterInputs filterInputs() const {
        return {targetAddress.load(std::memory_order_relaxed),
                searchState.load(std::memory_order_relaxed),
                pending.load(std::memory_order_relaxed), monitoredAddress(),
                addressChangedFrom.load(std::memory_order_relaxed)};
    }
};

}  // namespace orvell
