#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "sim/frame_cutter.h"
#include "sim/mbap_stream.h"

namespace orvell::sim {

// How a Modbus TCP gateway treats its clients' requests, as real ones variously do.
struct GatewayBehaviour {
    // How long after a request's last byte left on the line the gateway waits for the reply
    // before it answers exception 0x0B itself.
    std::chrono::milliseconds responseTimeout{1000};
    // Requests that come while one is on its way wait their turn; otherwise they are dropped
    // unanswered, as by a gateway that takes one request at a time.
    bool queues = true;
    // The reply to a connection's first request goes out this much later than it comes back.
    std::chrono::milliseconds firstReplyDelay{0};

    bool operator==(const GatewayBehaviour&) const = default;
};

// What the gateway has made of its clients' requests.
struct GatewayTally {
    std::uint64_t requests = 0;
    // Requests that came on a connection while its previous one was still unanswered.
    std::uint64_t overlapping = 0;
    // Dropped unanswered by a gateway that takes one request at a time.
    std::uint64_t dropped = 0;
    // Connections closed at a protocol identifier other than 0.
    std::uint64_t wrongProtocol = 0;
    // Answered with exception 0x0B after the response time-out.
    std::uint64_t timedOut = 0;
    // Answered with exception 0x0A while the line was unavailable.
    std::uint64_t unavailable = 0;
};

// A reply for a client, to be sent from `due` on.
struct GatewayReply {
    int client = -1;
    Bytes bytes;
    Clock::time_point due;
};

// A Modbus TCP gateway in front of an RS-485 line: each client's request goes out on the line as
// an RTU frame (the unit identifier its address, a CRC appended), one at a time, taking the
// line's character time per byte; the reply heard on the line (ended by the length its function
// gives, else by silence) goes back with the request's transaction identifier and unit
// identifier, whatever address it came from (the echo of an address change comes from the new
// one). No reply with a right CRC within the response time-out:
// exception 0x0B from the gateway itself; the line unavailable: 0x0A at once. A broadcast
// (unit 0) gets no reply. Bytes in, decisions out: clients are the caller's numbers, and time is
// given. Not thread-safe.
class MbtcpGateway {
  public:
    MbtcpGateway(GatewayBehaviour behaviour, Clock::duration characterTime, Clock::duration gap);

    void connected(int client);
    // The client's queued requests go, and the reply to its request on the line is dropped.
    void disconnected(int client);
    // Bytes from a client. False when its stream can no longer be followed: close it.
    bool fromClient(int client, std::span<const std::uint8_t> bytes, Clock::time_point now);
    void setLineAvailable(bool available) { lineAvailable_ = available; }

    // Lets time pass: starts the next request on a free line, ends a reply at silence, answers
    // 0x0B at the time-out. Returns the request frame whose last byte has left on the line, for
    // the devices on it to hear.
    std::optional<Bytes> step(Clock::time_point now);
    // Bytes heard on the line.
    void heard(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // The replies due at `now`, taken.
    std::vector<GatewayReply> takeReplies(Clock::time_point now);
    // When step or takeReplies next has something to do.
    std::optional<Clock::time_point> nextDue() const;

    const GatewayTally& tally() const { return tally_; }

  private:
    struct Request {
        int client = -1;
        MbapRequest mbap;
    };
    struct OnLine {
        Request request;
        // When its last byte has left; until then it is being sent.
        Clock::time_point sent;
        bool awaitingReply = false;
        Bytes reply;
        Clock::time_point lastReplyByte;
    };
    struct Client {
        MbapCutter cutter;
        bool answeredOnce = false;
        // Its requests not yet answered (broadcasts are never answered).
        std::size_t unanswered = 0;
    };

    // `reply`: an RTU frame from the request's unit.
    void answer(const Request& request, const Bytes& reply, Clock::time_point now);
    void answerException(const Request& request, std::uint8_t code, Clock::time_point now);
    void startNext(Clock::time_point now);
    // The reply heard so far, its first `length` bytes in whole at `in`.
    void judgeReply(std::size_t length, Clock::time_point in);
    // The length of the reply heard so far, once its bytes tell it.
    std::optional<std::size_t> replyLength() const;

    GatewayBehaviour behaviour_;
    Clock::duration characterTime_;
    Clock::duration gap_;
    bool lineAvailable_ = true;
    std::map<int, Client> clients_;
    std::deque<Request> queue_;
    std::optional<OnLine> onLine_;
    Clock::time_point lineFreeAt_{};
    std::vector<GatewayReply> replies_;
    GatewayTally tally_;
};

}  // namespace orvell::sim
