#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "modbus/bus_event.h"

namespace orvell {

// How long the decoder of a bus waits.
struct BusWaits {
    // A request whose reply has not begun to arrive this long after the
    // request's last byte has timed out.
    std::chrono::microseconds replyLimit{};
    // Bytes followed by this long a silence are final: no frame runs on across
    // it. Frames are found by length and CRC, not by silences, since adapters
    // hand bytes over in bursts; this silence only settles bytes that no frame
    // has claimed yet, so it lies well above the adapter's latency.
    std::chrono::microseconds quiet{};
};

// Decodes a bus that the tool listens to and does not drive: the bytes of one
// line on which requests and replies interleave, as they arrive, in chunks of
// any size. Frames are found by findFrame (frame_finder.h); a reply is paired
// with the request waiting for it (same address, same function or its
// exception); bytes that are no frame are skipped one by one until a frame
// begins, and reported together, unless they are frames of functions it does
// not take apart, closed by their CRCs, and damaged frames, end to end between
// two frame boundaries. Chunks cut anywhere decode to the same events
// as the same bytes delivered whole.
class BusDecoder {
  public:
    // `waits.quiet` above zero.
    explicit BusDecoder(BusWaits waits);

    // Bytes that arrived at `arrival`, no earlier than those before: the
    // events they complete, in the order of the line.
    std::vector<BusEvent> feed(std::span<const std::uint8_t> bytes, BusClock::time_point arrival);

    // No bytes have arrived until `now`: settles the bytes followed by the
    // quiet silence, and times out a request past its limit.
    std::vector<BusEvent> expire(BusClock::time_point now);

    // Bytes were lost after those fed (a receive buffer that overran): what
    // is pending ends there, and the request waiting for its reply is left
    // undecided, as its reply may have been among them.
    std::vector<BusEvent> lose();

    // When expire will next have something to settle, if ever.
    std::optional<BusClock::time_point> nextDeadline() const;

  private:
    // The request waiting for its reply.
    struct Awaited {
        BusEvent request;           // its Request or TemperatureQuery event
        bool bytesInstead = false;  // garbled bytes or a damaged frame came meanwhile
    };
    // A byte skipped because no frame begins at it, with the lengths of the
    // damaged frames that would (FoundFrame::damaged).
    struct SkippedByte {
        std::uint8_t byte = 0;
        BusClock::time_point time{};
        std::array<std::size_t, 3> damaged{};
    };

    bool pending() const { return read_ < bytes_.size() || !skipped_.empty(); }
    std::span<const std::uint8_t> awaitedBytes() const;
    BusClock::time_point deadline() const;

    void decode(bool final, std::vector<BusEvent>& events);
    void take(const BusEvent& frame, std::vector<BusEvent>& events);
    void timeOutBefore(BusClock::time_point time, std::vector<BusEvent>& events);
    void endWait(BusClock::time_point time, std::vector<BusEvent>& events);
    // `atBoundary`: the skipped bytes end where a frame begins or at a silence.
    void reportSkipped(std::vector<BusEvent>& events, bool atBoundary);
    bool reportOtherFunctions(std::vector<BusEvent>& events);
    void report(BusEvent event, std::vector<BusEvent>& events);

    BusWaits waits_;
    // The bytes not yet taken and their arrival times; read_ is the first.
    std::vector<std::uint8_t> bytes_;
    std::vector<BusClock::time_point> times_;
    std::size_t read_ = 0;
    BusClock::time_point lastArrival_{};
    // Bytes skipped since the last frame, reported when the next frame begins.
    std::vector<SkippedByte> skipped_;
    std::optional<Awaited> awaited_;
};

}  // namespace orvell
