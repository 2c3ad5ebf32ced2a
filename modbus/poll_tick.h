#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "modbus/bus_table.h"
#include "modbus/frames.h"
#include "modbus/request_code.h"

namespace orvell {

// What the two poll timers read from the operating state on a tick.
struct PollInputs {
    bool busPage = false;        // the bus acquisition page is shown
    bool searchRunning = false;  // a search is running (not paused)
    bool monitoring = false;     // live monitoring is on
    std::uint8_t busPollIndex = 0;
    std::span<const std::uint8_t> found{};  // the found-instrument list, in the order found
    std::uint8_t monitoredAddress = 1;      // the instrument live monitoring watches
    // The code of the newest request: one sent after a poll, before its answer
    // came, has taken the answer's place (only the newest request is judged).
    RequestCode pending = RequestCode::ReadCommParams;
    // Bytes received from the line so far: none since a poll, and it went unanswered.
    std::uint64_t received = 0;
    // Whether the port carries the AA frame; a Modbus TCP gateway does not, and there the
    // temperature query is never sent.
    bool aaQueryCarried = true;
};

// A request a tick sends: write the frame, then store the code.
struct PollRequest {
    Frame frame;
    RequestCode code = RequestCode::ReadCommParams;
    bool resetReceive = false;  // empty the receive buffer after storing the code
    bool operator==(const PollRequest&) const = default;
};

// An instrument whose last three polls went unanswered shows no value until it
// answers again: what is shown is a value it sent lately, or nothing. A poll
// counts as unanswered when no value of it has been shown by the timer's next
// send. When another request went out after it, though, its answer may have
// come and been judged against that request instead (only the newest request
// is judged): then it counts neither way, unless nothing at all has arrived
// since it was sent.
inline constexpr std::uint8_t kMissedPollsShownEmpty = 3;

// The poll of the bus acquisition that is out: the position in the found list
// it went to and the instrument there.
struct BusPoll {
    std::uint8_t index = 0;
    std::uint8_t address = 0;
    bool operator==(const BusPoll&) const = default;
};

// What a tick of the acquisition timer does, in this order: empty a value
// cell, store the bus poll index, send.
struct AcquisitionTick {
    std::optional<BusCell> emptyCell{};
    std::uint8_t busPollIndex = 0;
    std::optional<PollRequest> request{};
    bool operator==(const AcquisitionTick&) const = default;
};

// Acquisition timer (1, 300 ms): while the bus acquisition page is shown and
// no search runs, asks the found instruments for their primary values one
// request a tick, each once a round in list order. The worker moves the bus
// poll index on when a value arrives; a poll still unanswered at the next tick
// moves it on too, so a silent instrument holds up none behind it. Kept on the
// UI thread, where the worker also records the values it shows.
class AcquisitionRound {
  public:
    AcquisitionTick tick(const PollInputs& in);
    // The value of `poll` has been shown.
    void answered(BusPoll poll);
    // The table was built anew and polls start over at the first instrument.
    void restart() { out_.reset(); }

  private:
    std::optional<BusPoll> out_;
    std::uint64_t receivedAtSend_ = 0;        // PollInputs::received when out_ was sent
    std::array<std::uint8_t, 256> missed_{};  // by slave address, up to kMissedPollsShownEmpty
};

// What a tick of the monitor timer does, in this order: empty the primary
// value field, send.
struct MonitorTick {
    bool emptyValue = false;
    std::optional<PollRequest> request{};
    bool operator==(const MonitorTick&) const = default;
};

// An instrument that leaves the temperature query unanswered this many times
// in a row is not asked it again until the port is opened again or another
// instrument is monitored: many instruments do not know the query, and some
// of them, framing requests by length, keep its bytes and lose the poll that
// follows. A query counts as unanswered when nothing at all has arrived by the
// timer's next send.
inline constexpr std::uint8_t kUnansweredQueriesGivenUp = 3;

// Monitor timer (2, 1000 ms): while monitoring is on and no search runs,
// alternates the primary-value poll of the monitored instrument with the
// compensation temperature query, starting with the poll; once the query is
// given up (kUnansweredQueriesGivenUp), sends the poll on every tick. The bus
// acquisition moves on from instrument to instrument; the monitored one stays
// until the operator chooses another. A tick that sends nothing keeps the
// alternation. Where the port cannot carry the query, every tick sends the poll. Only the
// primary-value polls count for the field: the temperature query changes nothing on screen. The
// poll sent right after an unanswered query, to an instrument that answered the poll before that
// query and has never answered the query, counts neither way: the query's bytes may have cost it.
// Kept on the UI thread, where the worker also records the replies it takes.
class MonitorRound {
  public:
    MonitorTick tick(const PollInputs& in);
    // A primary value of `address` has been shown.
    void answered(std::uint8_t address);
    // The temperature query has been answered.
    void temperatureAnswered();
    // The port was opened (again): the query is asked again.
    void portOpened();

  private:
    // Another instrument is watched: its counts start afresh.
    void startAfresh();

    bool queryNext_ = false;              // the next send is the temperature query
    bool pollOut_ = false;                // the last send was a poll, not answered yet
    bool queryOut_ = false;               // the last send was the query, not answered yet
    bool lastPollAnswered_ = false;       // the last poll sent has been answered
    bool queryAfterAnswer_ = false;       // the query out followed an answered poll
    bool pollMayBeLost_ = false;          // the poll out followed a query that cost it, maybe
    bool queryEverAnswered_ = false;      // since the port opened or the instrument was chosen
    std::uint64_t receivedAtSend_ = 0;    // PollInputs::received when the last was sent
    std::uint8_t watched_ = 0;            // the instrument the counts are for
    std::uint8_t missed_ = 0;             // up to kMissedPollsShownEmpty
    std::uint8_t unansweredQueries_ = 0;  // in a row, up to kUnansweredQueriesGivenUp
};

}  // namespace orvell
