#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/bus_model.h"
#include "sim/endpoint.h"
#include "sim/frame_record.h"
#include "sim/outgoing_queue.h"
#include "sim/transmitter.h"

namespace orvell::sim {

struct SimBusOptions {
    EndpointSpec endpoint;
    std::vector<Transmitter> transmitters;
    // Send reply bytes one character time apart, at the replying transmitter's baud rate.
    bool pace = false;
    // A transmitter ignores the line while its baud rate or parity differ from what the master
    // set on the line.
    bool strictLine = false;
    // A listening bus: what it does with a second master while it serves one.
    BusyPolicy busy = BusyPolicy::Close;
    // A listening bus: the baud rate and parity of its line, which the master cannot set; by
    // default the first transmitter's. A transmitter set otherwise does not hear it.
    std::optional<LineSettings> gatewayLine;
    // Seeds the noise of the primary values and the random bytes of noise and floods.
    std::uint32_t seed = 1;
    // The traffic log keeps this many of the newest entries (0: none).
    std::size_t logCapacity = 100'000;
    // Called on the bus's thread for every log entry, in order.
    std::function<void(const FrameRecord&)> onFrame;
};

// A bus of simulated transmitters on the far end of a serial line, served by a thread of its
// own. start, stop, pullAdapter and plugAdapter belong to one controlling thread; every other
// member can be called from any thread.
class SimBus {
  public:
    // The name of the bus's thread, as /proc/<pid>/task/<tid>/comm shows it.
    static constexpr const char* kThreadName = "orvell-simbus";

    explicit SimBus(SimBusOptions options);
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;
    ~SimBus();

    // Opens the line and starts answering; does nothing while started. Throws
    // std::runtime_error when the line cannot be opened. The line starts raw at the first
    // transmitter's baud rate and parity. After a failure of the line, stop first.
    void start();
    // Stops answering, joins the thread, closes the line and removes its link.
    void stop();
    // Pulls the adapter out: closes the line, so the master's port sees a hang-up, and removes
    // the link. A listening bus closes its listener and the master's connection, as a gateway
    // does when it restarts. The transmitters keep their state.
    void pullAdapter();
    // Plugs it back: a new line (a new pseudo-terminal, linked at the same path; or a listener
    // at the same address). Throws like start.
    void plugAdapter();

    // The terminal the master opens (/dev/pts/N or the device), or the address a master's
    // gateway entry names (tcp://127.0.0.1:40731); empty while unplugged.
    std::string device() const;
    // False once the thread has stopped on an error of the line; failure() says which.
    bool serving() const { return serving_.load(); }
    std::string failure() const;

    std::vector<Transmitter> transmitters() const;
    std::optional<Transmitter> transmitter(std::uint8_t address) const;
    // Switches the faults of the transmitter at this address; false when there is none.
    bool setFaults(std::uint8_t address, const Faults& faults);
    std::uint64_t requestsSeen(std::uint8_t address) const;
    std::uint64_t temperatureQueriesSeen() const;
    std::vector<FrameRecord> frames() const;
    // Sends this many random bytes as soon as the line is free.
    void flood(std::size_t count);
    // Sends these bytes as they are, as soon as the line is free (noise of a known shape).
    void inject(Bytes bytes);

  private:
    void halt();
    void wake();
    void serve(int ioFd, int lineFd, int wakeFd, bool listens);
    void hear(const CutFrame& frame, FrameCutting cutting,
              const std::optional<LineSettings>& heardAt, OutgoingQueue& outgoing);
    LineSettings gatewayLine() const;
    bool sendDue(int ioFd, bool isSocket, OutgoingQueue& outgoing);
    void takeFlood(OutgoingQueue& outgoing);
    void record(Direction direction, Bytes bytes, Clock::time_point when);
    void fail(const std::string& what);

    const SimBusOptions options_;
    Endpoint endpoint_;
    // Where a listening bus listened when it last started, so that it listens there again
    // after a stop, even when port 0 let the system pick its port.
    std::string listenedAt_;
    std::thread thread_;
    // A byte in this pipe wakes the thread: to stop, or to send a flood.
    UniqueFd wakeRead_;
    UniqueFd wakeWrite_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> serving_{false};

    mutable std::mutex mutex_;
    BusModel model_;                // guarded by mutex_
    std::deque<FrameRecord> log_;   // guarded by mutex_
    std::size_t pendingFlood_ = 0;  // guarded by mutex_
    Bytes injected_;                // guarded by mutex_
    std::string device_;            // guarded by mutex_
    std::string failure_;           // guarded by mutex_
};

}  // namespace orvell::sim
