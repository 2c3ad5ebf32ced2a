#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "modbus/mbap_exchange.h"
#include "serial/cn_comm.h"
#include "serial/gateway_connect.h"
#include "serial/gateway_hold.h"

class MessageTarget;

// What the serial class keeps alike on every system: the port's number and
// name, the last error, a gateway's line record, and the received bytes with
// the window to tell of them. The system's own part of the class
// (CnComm::Impl) builds on it.
struct CnComm::Shared {
    virtual ~Shared() = default;

    std::atomic<MessageTarget*> notifyWindow{nullptr};
    int port = 0;
    std::string portName;
    bool named = false;       // the port goes by a device path or gateway address, not a number
    int lastError = 0;        // owner's thread only
    std::string lastProblem;  // owner's thread only
    // A gateway holds its line's baud rate and parity; the record the tool
    // chose is kept here and read back, and nothing is applied. Set while a
    // gateway is open; owner's thread only.
    std::optional<LineSettings> gatewayLine;
    // Set while a gateway is open, so that the port list leaves it alone.
    std::optional<orvell::GatewayHold> gatewayHold;

    // Set by the watcher when the line goes, cleared when the port closes.
    std::atomic<bool> lineLost{false};

    // Set while a Modbus TCP gateway is open.
    std::atomic<bool> modbusTcp{false};
    // Orders what crosses the port: each write and each arrival is passed on
    // whole under it, so the wire observer sees them in the wire's order.
    mutable std::mutex wireLock;
    std::shared_ptr<WireObserver> wireObserver;  // under wireLock
    orvell::MbapExchange exchange;               // under wireLock; afresh on each open
    std::chrono::milliseconds requestHold = orvell::MbapExchange::kDefaultHold;  // under wireLock
    std::vector<std::uint8_t> mbapStream;  // arrived, not yet cut; under wireLock
    std::string replyProblem;              // under wireLock

    mutable std::mutex receiveLock;
    std::deque<std::uint8_t> received;  // at most kReceiveLimit, the newest
    // The bytes of `received`, oldest first, by the read that brought them; the counts add
    // up to its size.
    std::deque<Arrival> arrivals;

    // What the port's name stands for, found out on opening: a gateway, then
    // connected to (or not) within kGatewayConnectLimit, or a device to open.
    struct Target {
        enum class Kind { OutOfRange, Missing, Gateway, Device };
        Kind kind = Kind::Missing;
        orvell::GatewayConnection gateway;  // Kind::Gateway
        std::filesystem::path device;       // Kind::Device
        orvell::GatewayAddress address;     // Kind::Gateway, when the entry names one
    };
    Target findTarget() const;
    static Target gatewayTarget(const orvell::GatewayAddress& gateway);
    // A gateway's connection becomes the port: its line record and its hold.
    void takeGateway(const Target& target);
    void dropGateway();

    bool fail(int error) {
        lastError = error;
        return false;
    }
    // A gateway that could not be had: its error code, and its problem in
    // words where the code cannot say it.
    bool failGateway(const orvell::GatewayConnection& connection) {
        if (connection.result == orvell::GatewayConnection::Result::BadEntry) {
            lastProblem = connection.problem;
        }
        return fail(connection.error);
    }

    // Hands bytes to the line at once, or queues them behind those waiting (the
    // system's own write). Safe from any thread.
    virtual void sendToLine(const std::uint8_t* bytes, std::size_t count) = 0;
    // Wakes the watcher, if one runs, so that it looks again at how long it may sleep
    // (sleepLimit()). Safe from any thread.
    virtual void wakeForHold() = 0;
    // What the system holds for the watcher to read. Safe from any thread.
    virtual std::size_t heldBySystem() = 0;
    // A frame written: to the line as it is, or in Modbus TCP form when due.
    void write(const std::uint8_t* bytes, std::size_t count);
    // Bytes the watcher read: into the receive buffer as they are, or from
    // Modbus TCP cut into frames, each reply as its RTU frame.
    void takeFromLine(const std::uint8_t* bytes, std::size_t count, int portNumber);
    // Modbus TCP: sends the request that is due now, if any. The watcher calls
    // it when the hold it slept for has passed.
    void sendDue();
    // Modbus TCP: how long the watcher may sleep before a request can be due
    // though no reply comes, -1 ms for as long as it likes.
    std::chrono::milliseconds sleepLimit() const;
    void sendDueLocked();  // under wireLock

    // Keeps bytes the watcher read, the newest kReceiveLimit of all held, and
    // tells the notification window that port `portNumber` has received.
    void takeIn(const std::uint8_t* bytes, std::size_t count, int portNumber);
    // Tells the notification window that the line of port `portNumber` has gone.
    void tellLineLost(int portNumber) const;
    void dropReceived();
    // Takes the oldest `count` bytes of `received` into `destination`, and their
    // share of the arrivals. Under receiveLock.
    void takeOut(std::uint8_t* destination, std::size_t count);
};
