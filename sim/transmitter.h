#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "modbus/frames.h"
#include "sim/faults.h"
#include "sim/frame_cutter.h"
#include "sim/identification.h"
#include "sim/line_codes.h"
#include "sim/rtu_frame.h"

namespace orvell::sim {

// Holding registers of a transmitter.
inline constexpr std::uint16_t kRegPrimaryHigh = 0x0000;  // primary value, high half of the float
inline constexpr std::uint16_t kRegPrimaryLow = 0x0001;
inline constexpr std::uint16_t kRegParity = 0x0002;
inline constexpr std::uint16_t kRegAddress = 0x0003;
inline constexpr std::uint16_t kRegBaud = 0x0004;
inline constexpr std::uint16_t kRegisterCount = 5;
// Registers from here on can be written; the primary value is read-only.
inline constexpr std::uint16_t kFirstWritableRegister = kRegParity;

inline constexpr std::uint8_t kMinSlaveAddress = 1;
inline constexpr std::uint8_t kMaxSlaveAddress = 247;

// Exception codes of Modbus.
inline constexpr std::uint8_t kIllegalFunction = 0x01;
inline constexpr std::uint8_t kIllegalDataAddress = 0x02;
inline constexpr std::uint8_t kIllegalDataValue = 0x03;

// How long a transmitter takes to turn round after a request before its reply starts: a time
// drawn afresh for each reply, from `least` to `most`.
struct Latency {
    std::chrono::milliseconds least{0};
    std::chrono::milliseconds most{0};

    bool operator==(const Latency&) const = default;
};

// Where the echo of a write that changes the slave address comes from. Many devices answer from
// the address the request was sent to and move to the new one only after the reply.
enum class AddressEcho { FromNewAddress, FromOldAddress };

// One simulated pressure transmitter: what it stores, how it behaves on the line and how it
// misbehaves.
struct Transmitter {
    std::uint8_t address = kMinSlaveAddress;
    std::uint16_t parityCode = kParityNone;
    std::uint16_t baudCode = kFactoryBaudCode;
    // The primary value swings around this pressure.
    float basePressure = 100.0F;
    // A leak: the primary value falls by this much a minute from the bus's start.
    float leakPerMinute = 0.0F;
    // The compensation temperature that the AA query reads.
    float temperature = 25.0F;
    Latency latency;
    AddressEcho addressEcho = AddressEcho::FromNewAddress;
    // Devices of other makers do not know the compensation temperature query: to them it is
    // a frame like any other, addressed to 0xAA, whose CRC fails.
    bool knowsTemperatureQuery = true;
    FrameCutting cutting = FrameCutting::ByLengthAndSilence;
    // A device still waking: its first reply after power-up (the bus's start, or its connect)
    // starts this much later than its latency has it. Spent by that reply.
    std::chrono::milliseconds wakeDelay{0};
    // The basic objects Read Device Identification (0x2B/0x0E) answers with, and the bytes
    // Report Server ID (0x11) answers with. The transmitters of this make know neither and
    // refuse both with exception 1; other makers' devices answer them.
    std::optional<Identification> identification;
    std::optional<Bytes> serverId;
    Faults faults;

    bool operator==(const Transmitter&) const = default;
};

// The holding registers of a transmitter whose primary value reads `primary` at the moment.
std::array<std::uint16_t, kRegisterCount> holdingRegisters(const Transmitter& transmitter,
                                                           float primary);

// A transmitter answering one request frame, as a real one does: the temperature query, if it
// knows it, or a Modbus frame addressed to it with a right CRC. Returns the reply, or nothing for a
// frame it does not answer. Accepted writes are stored; the reply to a new slave address goes out
// from the address its addressEcho says. `primary` is the primary value at the moment.
std::optional<Bytes> respond(Transmitter& transmitter, std::span<const std::uint8_t> frame,
                             float primary);

// An exception reply: the function code with its top bit set, and the exception code.
Bytes exceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code);

}  // namespace orvell::sim
