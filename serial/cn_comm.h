#pragma once

#ifndef _WIN32
#include <termios.h>
#endif

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class MessageTarget;

// The port's settings record, read from the open port and written back with
// the fields the tool changes. Everything else the line has is kept as read.
struct LineSettings {
    std::uint32_t baudRate = 9600;
    std::uint8_t byteSize = 8;  // 5 to 8
    std::uint8_t parity = 0;    // 0 none, 1 odd, 2 even
    std::uint8_t stopBits = 0;  // 0 one, 2 two
#ifndef _WIN32
    termios line{};  // the rest of the record, as read
#endif
};

// The serial port class: one RS-485 adapter, opened exclusively (on Linux
// also locked the way other serial programs expect, see port_lock.h), with a watcher
// thread that collects received bytes into the class's own receive buffer and
// posts the receive notification (message 1642, wParam the port number) to its
// notification window, and once the line is gone (an adapter pulled out, a
// gateway's connection closed) the line-lost notification (message 1643, the
// same wParam), once until the port is opened again.
//
// Port numbers are the COMn numbers the operator sees. The device path of port
// n is "\\.\COMn". On Windows that is the system's own port. On Linux it
// resolves through the port folder (see port_folder.h) to the device behind
// it. On both, a port folder entry may name a serial-to-Ethernet gateway (see
// gateway_address.h) instead. A gateway's port is its TCP connection, read and
// written like a device; the gateway holds its line's baud rate and parity, so
// the settings record is kept, read back, and not applied.
//
// A Modbus TCP gateway ("mbtcp://") is written and read in RTU frames all the
// same: a frame written leaves in its MBAP form with the next transaction id,
// and a reply arrives in the receive buffer as the RTU frame it stands for, CRC
// included, in one arrival. Requests go one at a time (orvell::MbapExchange): one
// written while the last is neither answered nor past its hold waits for that.
// A reply that does not bear the id of the last request sent is late: it is
// dropped and counted (LateReplies()), never taken for another request's. What
// cannot travel as Modbus TCP (the AA frame, bytes that are no whole RTU frame
// with its CRC) is not sent.
class CnComm {
  public:
    // Port numbers run from 1 to kHighestPort.
    static constexpr int kHighestPort = 1024;

    CnComm();
    ~CnComm();  // closes an open port
    CnComm(const CnComm&) = delete;
    CnComm& operator=(const CnComm&) = delete;

    void SetNotifyWindow(MessageTarget* window);

    // Port number and device path "\\.\COMn" formed from it.
    void SetPort(int number);
    // A port named by its device itself ("/dev/ttyUSB0") or by a gateway's
    // address ("tcp://HOST:PORT") rather than by a number; GetPort() is then 0.
    void SetPortName(const std::string& name);
    int GetPort() const;
    const std::string& GetPortName() const;

    // Closes a port that is open, then opens the device for exclusive reading
    // and writing, or connects to the gateway it names. False when the number
    // is outside 1 to 1024, the device is missing or another program holds it,
    // or the gateway does not accept the connection within kGatewayConnectLimit
    // (serial/gateway_connect.h).
    bool Open();
    // Raw 8-bit line, no flow control, pending data discarded.
    bool Setup();
    // Starts the watcher thread.
    bool BeginThread();
    bool IsOpen() const;
    // Whether the far end has gone since the port was opened (an adapter
    // pulled out, a gateway that closed the connection): writes go nowhere and
    // nothing arrives until the port is opened again.
    bool IsLineLost() const;

    bool GetState(LineSettings& settings) const;
    // Applies the record; on failure returns false and LastError() gives errno
    // (on Windows the system's error code).
    bool SetState(const LineSettings& settings);
    int LastError() const;
    // Why the last Open() failed, in words, where no error code says it: a
    // port folder entry that names no gateway, a gateway host that the name
    // service does not know. Empty otherwise.
    const std::string& LastProblem() const;
    // Whether the open port is a gateway's connection, whose line's baud rate
    // and parity the gateway holds.
    bool IsGateway() const;
    // Whether the open port is a Modbus TCP gateway's connection (IsGateway() too).
    bool IsModbusTcp() const;
    // Whether the AA frame reaches the line: not through a Modbus TCP gateway.
    bool CarriesAaQuery() const;

    // Modbus TCP: how long a request written waits at most for the one before
    // it to be answered (orvell::MbapExchange::kDefaultHold unless set). A caller
    // that gives up on a reply sooner sets its own wait here. Kept across opens.
    void SetRequestHold(std::chrono::milliseconds hold);
    // Modbus TCP: replies dropped as late since the port was opened.
    std::uint64_t LateReplies() const;
    // Modbus TCP: the last reply since the port was opened that could not be
    // cut from the stream (a wrong protocol identifier or length), in words;
    // empty when there was none. The bytes held with it are dropped.
    std::string ReplyProblem() const;

    // Sees what crosses the port, for a trace: the bytes sent as they leave
    // (Modbus TCP: each MBAP frame, its transaction id in front), the bytes
    // received as they were read (Modbus TCP: each MBAP frame whole, late ones
    // included), and in words what the port did with them beyond passing them on
    // (a late reply dropped, a stream that cannot be cut, a frame that cannot be
    // sent). Called from the writer's thread or the watcher's, one call at a
    // time, in the order of the wire, under the class's own lock: it must return
    // soon and must not call the port.
    class WireObserver {
      public:
        virtual ~WireObserver() = default;
        virtual void sent(std::span<const std::uint8_t> bytes) = 0;
        virtual void received(std::span<const std::uint8_t> bytes) = 0;
        virtual void told(const std::string& what) = 0;
    };
    // Null for none. Safe from any thread; kept across opens.
    void SetWireObserver(std::shared_ptr<WireObserver> observer);

    // Hands the bytes to the port and returns at once; frames leave in the
    // order written. Safe from any thread. With no port open, sends nothing.
    void Write(const std::uint8_t* bytes, std::size_t count);

    // Received bytes held until they are read: 64 KiB, over five seconds of a
    // line running flat out at 115200 baud (11520 bytes a second), where the
    // window takes them within milliseconds. A window further behind than that
    // loses the oldest bytes: a reply is of use only while it is fresh, and the
    // receive ring behind this keeps the newest too.
    static constexpr std::size_t kReceiveLimit = 64 * 1024;

    // Takes up to `max` received bytes, oldest first, under the class's own lock.
    std::size_t Read(std::uint8_t* destination, std::size_t max);

    // Bytes the watcher took from the line in one read, stamped with the time it took them:
    // the silence between two arrivals is the line's own, however late the window thread
    // hands them over.
    using Clock = std::chrono::steady_clock;
    struct Arrival {
        std::size_t count = 0;
        Clock::time_point at{};
        // Bytes lost just before these, past kReceiveLimit: the line's bytes do not run on
        // from those read before.
        std::size_t droppedBefore = 0;
    };
    // Takes up to `max` received bytes of the oldest arrival, under the class's own lock;
    // a count of 0 when nothing is held.
    Arrival ReadArrival(std::uint8_t* destination, std::size_t max);
    // Received bytes still held, at most kReceiveLimit.
    std::size_t GetQueueCount() const;
    // Bytes the system has taken off the line (or the connection) that the watcher has not
    // read yet: on a busy machine a reply can wait there after it has come in time. 0 with no
    // port open.
    std::size_t GetSystemQueueCount() const;

    // Ends the watcher, drops pending I/O and closes. The watcher waits only
    // where Close() can wake it, so it ends at once: there is no wait to bound.
    void Close();

#ifndef _WIN32
  protected:
    // Applies a complete line record to the open device (tcsetattr); false
    // with errno set when the device refuses it. Tests replace it to record or
    // refuse what SetState applies.
    virtual bool applyLine(int fd, const termios& line);
#endif

  private:
    struct Shared;  // alike on every system (cn_comm_shared.h)
    struct Impl;    // the system's own: device or connection, and the watcher
    Shared& shared() const;
    std::unique_ptr<Impl> impl_;
};
