#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/exchange/bus_link.h"
#include "cli/arguments/line_choice.h"
#include "cli/exchange/replies.h"
#include "modbus/device_identification.h"
#include "modbus/frames.h"
#include "modbus/register_format.h"
#include "modbus/registers.h"
#include "serial/port_list.h"

namespace orvell::cli {

// What the commands found out, for the output in text or JSON.

// Who a device says it is: its device identification (the basic objects it
// gave: vendor, product code, revision), or where it gave none, the bytes of
// its server ID report; where neither, why.
struct DeviceIdentity {
    std::optional<DeviceIdentification> identification{};
    std::optional<std::vector<std::uint8_t>> serverId{};
    std::string problem{};
};

struct FoundInstrument {
    std::uint8_t address = 0;
    LineChoice line;  // the settings it answered at
    std::optional<float> value{};
    std::optional<CommRegisters> registers{};
    // Its slowest reply, counted from when the request had left the line.
    std::chrono::microseconds slowestReply{0};
    // It answered later than the probe's wait: a late reply told of it.
    bool late = false;
    // scan --identify: who it says it is.
    std::optional<DeviceIdentity> identity{};
};

// A reply that arrived garbled where one was due, at the full wait as well.
struct ScanWarning {
    std::uint8_t address = 0;
    LineChoice line;
    std::string cause;  // what arrived: a bad CRC, a garbled reply
};

struct ScanResult {
    std::string port;
    std::vector<LineChoice> lines;
    std::uint8_t from = kLowestSlaveAddress;
    std::uint8_t to = kHighestSlaveAddress;
    std::chrono::microseconds wait{};      // the time-out of each probe
    std::chrono::microseconds fullWait{};  // of each confirmation and probe again
    std::vector<FoundInstrument> found{};
    std::vector<ScanWarning> warnings{};
    Traffic traffic{};
    std::chrono::milliseconds elapsed{0};
    bool stopped = false;  // the operator stopped it
    // How far a stopped scan came: the first `linesDone` line settings were
    // scanned whole, and the next from `from` up to `reached` (none where
    // `reached` is below `from`).
    std::size_t linesDone = 0;
    int reached = 0;
};

struct ReadResult {
    std::uint8_t address = 0;
    std::optional<float> value{};
    std::optional<float> temperature{};
    std::optional<CommRegisters> registers{};
    // Why each that is missing is missing; empty where it was read, or not asked.
    std::string valueCause{};
    std::string temperatureCause{};
    std::string registersCause{};
};

struct ChangeResult {
    std::string what;          // "set-address" or "set-line"
    std::uint8_t address = 0;  // where the instrument answers now
    bool confirmed = false;
    std::string message;  // what happened, one line
    std::optional<std::uint8_t> oldAddress{};  // set-address: where it answered before
};

// Registers of any device: those a read got, or those a write wrote.
struct RegistersResult {
    std::uint8_t address = 0;
    RegisterTable table = RegisterTable::Holding;
    std::uint16_t first = 0;
    RegisterFormat format = RegisterFormat::Uint16;
    std::vector<std::uint16_t> registers{};
    // A write, echoed and read back: its function (0x06 or 0x10); 0 for a read.
    std::uint8_t writeFunction = 0;
};

}  // namespace orvell::cli
