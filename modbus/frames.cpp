/*
 * Builds Modbus requests and the AA temperature query as bytes, and turns four received data bytes
 * into a float. Each Modbus builder puts address and function first, appends its words high byte
 * first and calls appendCrc last, because the CRC covers whatever the frame holds at that moment.
 */
#include "modbus/frames.h"

#include <algorithm>

#include <bit>
#include <cassert>

#include "modbus/crc.h"

namespace orvell {

namespace {

void appendWord(Frame& frame, std::uint16_t word) {
    frame.push_back(static_cast<std::uint8_t>(word >> 8));
    frame.push_back(static_cast<std::uint8_t>(word & 0xFFU));
}

// Whether `count` registers from `first` are within the standard's limits.
[[maybe_unused]] bool withinLimits(std::uint16_t first, std::size_t count, int most) {
    // The sum is taken in std::size_t and can't wrap at 16 bits: one register from 0xFFFF gives
    // 65536 and passes, two give 65537 and fail.
    return count >= 1 && count <= static_cast<std::size_t>(most) &&
           first + count <= static_cast<std::size_t>(kRegisterNumbers);
}

}  // namespace

void appendCrc(Frame& frame) {
    const std::uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

Frame readRequest(std::uint8_t slave, std::uint16_t firstRegister, std::uint16_t count,
                  RegisterTable table) {
    assert(withinLimits(firstRegister, count, kMostRegistersRead));
    Frame frame{slave, table == RegisterTable::Input ? kReadInputRegisters : kReadHoldingRegisters};
    appendWord(frame, firstRegister);
    appendWord(frame, count);
    // Slave 1, first register 0 and count 2 make 01 03 00 00 00 02 so far; the CRC adds C4 0B.
    appendCrc(frame);
    return frame;
}

Frame writeSingleRequest(std::uint8_t slave, std::uint16_t reg, std::uint16_t value) {
    Frame frame{slave, kWriteSingleRegister};
    appendWord(frame, reg);
    appendWord(frame, value);
    appendCrc(frame);
    return frame;
}

Frame writeRequest(std::uint8_t slave, std::uint16_t firstRegister,
                   std::span<const std::uint16_t> values) {
    assert(withinLimits(firstRegister, values.size(), kMostRegistersWritten));
    Frame frame{slave, kWriteMultipleRegisters};
    appendWord(frame, firstRegister);
    appendWord(frame, static_cast<std::uint16_t>(values.size()));
    // Fits one byte, as 123 registers give 246.
    frame.push_back(static_cast<std::uint8_t>(2 * values.size()));
    for (const std::uint16_t value : values) {
        appendWord(frame, value);
    }
    appendCrc(frame);
    return frame;
}

Frame primaryValueRequest(std::uint8_t slave) {
    return readRequest(slave, 0x0000, 2);
}

Frame compensationTemperatureQuery() {
    return {kTemperatureQuery.begin(), kTemperatureQuery.end()};
}

bool isTemperatureQuery(std::span<const std::uint8_t> frame) {
    // With both ends given, std::equal compares lengths too, so a longer frame that starts with
    // the query doesn't match.
    return std::equal(frame.begin(), frame.end(), kTemperatureQuery.begin(),
                      kTemperatureQuery.end());
}

float registerFloat(std::span<const std::uint8_t, 4> data) {
    // Each byte is widened before its shift to keep the top one out of an int's sign bit: 41 20 00
    // 00 gives 10.0.
    return std::bit_cast<float>(std::uint32_t{data[0]} << 24 | std::uint32_t{data[1]} << 16 |
                                std::uint32_t{data[2]} << 8 | std::uint32_t{data[3]});
}

float aaFloat(std::span<const std::uint8_t, 4> data) {
    // The same 10.0 arrives here as 00 00 20 41.
    return std::bit_cast<float>(std::uint32_t{data[3]} << 24 | std::uint32_t{data[2]} << 16 |
                                std::uint32_t{data[1]} << 8 | std::uint32_t{data[0]});
}

}  // namespace orvell
