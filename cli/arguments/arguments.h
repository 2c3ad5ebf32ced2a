#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments/line_choice.h"
#include "cli/arguments/port_name.h"
#include "cli/mqtt/mqtt_choice.h"
#include "modbus/register_format.h"
#include "modbus/register_request.h"
#include "modbus/registers.h"

namespace orvell::cli {

enum class Command {
    Ports,
    Scan,
    Read,
    Watch,
    SetAddress,
    SetLine,
    Commission,
    Regs,
    WriteRegs,
    Listen,
    Hold,
    Info
};

// What the command line asks for, checked: addresses within 1 to 247, baud
// rates the instruments support, the port in one of its forms.
struct Arguments {
    Command command = Command::Ports;
    bool help = false;  // COMMAND --help
    bool json = false;
    std::string portText;  // as given, for messages
    PortName port;
    // read: ADDR; watch: ADDR...; set-address: OLD NEW; set-line: ADDR;
    // commission: the addresses to give, in order.
    std::vector<std::uint8_t> addresses;
    // The line's settings as the port is opened (commission: the factory settings).
    LineChoice line;
    // set-line, commission: the settings the instrument is to take.
    LineChoice newLine;
    // scan
    std::uint8_t from = kLowestSlaveAddress;
    std::uint8_t to = kHighestSlaveAddress;
    bool fast = false;
    bool sweep = false;
    bool identify = false;  // each instrument found asked who it is
    std::optional<std::chrono::milliseconds> timeout;
    // read
    bool noTemperature = false;
    // watch
    std::chrono::milliseconds period{1000};
    std::optional<long long> count;
    std::optional<std::string> csvPath;  // "-": standard output (watch, listen)
    MqttChoice mqtt;                     // watch --mqtt
    // hold: how long, and the drop allowed in the value's unit or per cent of the start
    double minutes = 0;
    double maxDrop = 0;
    bool maxDropPercent = false;
    // commission
    std::uint8_t factoryAddress = kLowestSlaveAddress;
    std::optional<std::string> reportPath;  // commission: "-" is standard output
    // every command that talks to a device: each frame on standard error
    bool trace = false;
    // regs, write-regs: the registers; listen: how values are shown
    RegisterTable table = RegisterTable::Holding;
    RegisterFormat format = RegisterFormat::Uint16;
    long long firstRegister = 0;
    long long registerCount = 0;          // regs: COUNT, one value's registers by default
    std::vector<std::uint16_t> values{};  // write-regs: the registers the values typed fill
    bool multiple = false;                // write-regs: function 0x10 even for one register
    bool operator==(const Arguments&) const = default;
};

struct ParsedArguments {
    std::optional<Arguments> arguments{};  // set when the command line is good
    bool generalHelp = false;              // orvell-cli --help
    bool version = false;                  // orvell-cli --version
    std::string error{};                   // one line naming the fault
};

// Reads the arguments that follow the program name.
ParsedArguments parseArguments(const std::vector<std::string>& args);

// How long to wait for each reply of a reading or a change: --timeout-ms, or
// as long as an instrument may take.
std::chrono::microseconds replyWait(const Arguments& a);

// regs: the read asked for; write-regs: the write (function 0x06 for one
// register, 0x10 for more or with --multiple). Refused with the reason where
// the Modbus standard does not allow it.
CheckedRequest registerRequest(const Arguments& a);

}  // namespace orvell::cli
