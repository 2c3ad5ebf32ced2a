#pragma once

#include <poll.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "sim/adapter_buffer.h"
#include "sim/bus_model.h"
#include "sim/endpoint.h"
#include "sim/frame_record.h"
#include "sim/mbtcp_gateway.h"
#include "sim/outgoing_queue.h"
#include "sim/plc.h"
#include "sim/transmitter.h"

namespace orvell::sim {

struct SimBusOptions {
    EndpointSpec endpoint;
    std::vector<Transmitter> transmitters;
    // Send reply bytes one character time apart, at the replying transmitter's baud rate.
    bool pace = false;
    // Bytes toward the master are held and handed over in bursts this far apart, as a USB
    // adapter's latency timer does; zero: as they come off the line.
    std::chrono::milliseconds bursts{0};
    // A transmitter ignores the line while its baud rate or parity differ from what the master
    // set on the line.
    bool strictLine = false;
    // A listening bus: what it does with a second master while it serves one.
    BusyPolicy busy = BusyPolicy::Close;
    // A listening bus: the baud rate and parity of its line, which the master cannot set; by
    // default the first transmitter's. A transmitter set otherwise does not hear it.
    std::optional<LineSettings> gatewayLine;
    // A gateway that answers a request to an address no transmitter answers with this
    // exception (0x0A: no path to the target, 0x0B: the target did not respond), as soon as
    // the request is in; none: such a request goes unanswered, as on a bare line.
    std::optional<std::uint8_t> absentException;
    // A Modbus TCP gateway: its response time-out, whether it queues requests, how slow its
    // first reply to a connection is.
    GatewayBehaviour gatewayBehaviour;
    // A PLC on the bus beside the master, polling on this plan at the first transmitter's
    // baud rate and parity (the gateway's line, behind one). Its requests and the replies
    // reach the master too, as they reach any device on the pair.
    std::optional<PlcPlan> plc;
    // Where to link a pseudo-terminal that carries every byte on the bus, in both directions,
    // as a further device on the pair hears it; empty for none. What is written into it never
    // reaches the bus.
    std::string tapPath;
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
    // Stops answering, joins the thread, closes the line and the tap and removes their links.
    void stop();
    // Pulls the adapter out: closes the line, so the master's port sees a hang-up, and removes
    // the link. A listening bus closes its listener and the master's connection, as a gateway
    // does when it restarts. The transmitters keep their state, and the tap stays linked; the
    // bus, its PLC too, stands still until the adapter is plugged back.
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
    // The tap's terminal (/dev/pts/N); empty when there is none.
    std::string tapDevice() const;
    // Bytes written into the tap, which never reach the bus: a listener that never sends
    // leaves this at 0.
    std::uint64_t bytesIntoTap() const { return bytesIntoTap_.load(); }
    // What the PLC has sent and made of the replies.
    PlcTally plcTally() const;

    std::vector<Transmitter> transmitters() const;
    std::optional<Transmitter> transmitter(std::uint8_t address) const;
    // Switches the faults of the transmitters at this address; false when there is none.
    bool setFaults(std::uint8_t address, const Faults& faults);
    // An instrument is connected to the bus while it runs, after those on it; two at one
    // address collide as ever.
    void connect(const Transmitter& transmitter);
    // The instrument at this address connected last is disconnected; false when there is none.
    bool disconnect(std::uint8_t address);
    std::uint64_t requestsSeen(std::uint8_t address) const;
    // A Modbus TCP gateway's line is taken away (false) or given back: meanwhile every request
    // is answered with exception 0x0A.
    void setLineAvailable(bool available);
    // What a Modbus TCP gateway has made of its clients' requests.
    GatewayTally gatewayTally() const;
    std::uint64_t temperatureQueriesSeen() const;
    std::vector<FrameRecord> frames() const;
    // Sends this many random bytes as soon as the line is free.
    void flood(std::size_t count);
    // Sends these bytes as they are, as soon as the line is free (noise of a known shape).
    void inject(Bytes bytes);

  private:
    // What the bus's thread keeps while it serves the line.
    struct Line;

    void halt();
    void wake();
    void serve(int ioFd, int lineFd, int wakeFd, bool listens, bool modbusTcp, bool parityShows);
    std::optional<Clock::time_point> nextDue(const Line& line) const;
    void letMasterGo(Line& line);
    void takeMaster(Line& line, UniqueFd connection);
    void takeClient(Line& line, UniqueFd connection);
    void dropClient(Line& line, int client);
    void fromClients(Line& line, std::span<const pollfd> polled);
    void runGateway(Line& line);
    void toClients(Line& line);
    void towardMaster(Line& line, std::span<const std::uint8_t> bytes, Clock::time_point now);
    void fromMaster(Line& line, std::span<const std::uint8_t> bytes, Clock::time_point now);
    void runPlc(Line& line, Clock::time_point now);
    void fromPlc(Line& line, const Bytes& request, Clock::time_point now);
    void hear(Line& line, const CutFrame& frame, FrameCutting cutting);
    void answer(Line& line, std::span<const std::uint8_t> frame, FrameCutting cutting,
                const std::optional<LineSettings>& heardAt, Clock::time_point now);
    void putOnLine(Line& line);
    bool deliver(Line& line);
    void toTap(const Line& line, std::span<const std::uint8_t> bytes) const;
    void countTapInput(int tapFd);
    void countPlcOutcome(std::optional<ReplyOutcome> outcome);
    std::optional<LineSettings> heardAt(const Line& line) const;
    int lineRate(const Line& line) const;
    LineSettings gatewayLine() const;
    void takeFlood(OutgoingQueue& outgoing);
    void record(Direction direction, Bytes bytes, Clock::time_point when);
    void fail(const std::string& what);

    const SimBusOptions options_;
    Endpoint endpoint_;
    Endpoint tap_;
    // Where a listening bus listened when it last started, so that it listens there again
    // after a stop, even when port 0 let the system pick its port.
    std::string listenedAt_;
    std::thread thread_;
    // A byte in this pipe wakes the thread: to stop, or to send a flood.
    UniqueFd wakeRead_;
    UniqueFd wakeWrite_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> serving_{false};
    std::atomic<std::uint64_t> bytesIntoTap_{0};
    std::atomic<bool> lineAvailable_{true};

    mutable std::mutex mutex_;
    BusModel model_;                // guarded by mutex_
    std::deque<FrameRecord> log_;   // guarded by mutex_
    std::size_t pendingFlood_ = 0;  // guarded by mutex_
    Bytes injected_;                // guarded by mutex_
    std::string device_;            // guarded by mutex_
    std::string tapDevice_;         // guarded by mutex_
    std::string failure_;           // guarded by mutex_
    PlcTally plcTally_;             // guarded by mutex_
    GatewayTally gatewayTally_;     // guarded by mutex_
};

}  // namespace orvell::sim
