#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "modbus/bus_event.h"
#include "modbus/bus_summary.h"
#include "modbus/register_format.h"

namespace orvell::cli {

// How a listener shows what it decoded off a bus (modbus/bus_decoder.h): each
// event as one line of text, one JSON object or one CSV row, and the summary
// per device at the end. `timeStamp` is the event's time as the output says it.

// "request", "reply", "exception", "bad-crc", "garbled", "timeout",
// "garbled-reply", "temperature-query", "temperature-reply", "other-function".
std::string_view eventName(BusEventKind kind);

// "read holding registers"; "function 0x2B" for a code it does not name.
std::string functionName(std::uint8_t function);

// "2026-12-15T19:39:32.679Z  reply  address 9  read holding registers 0-1: 17096 62915 after 17.043
// ms"
std::string eventText(const BusEvent& event, const std::string& timeStamp, RegisterFormat format);
std::string eventJson(const BusEvent& event, const std::string& timeStamp, RegisterFormat format);
// The CSV's header line and one row, each with its line end.
std::string eventCsvHeader();
std::string eventCsvRow(const BusEvent& event, const std::string& timeStamp, RegisterFormat format);

// What a listening session heard, beside the summary per device: the runs of
// bytes that made no frame, which belong to no device, and the bytes lost
// unheard.
struct NoFrames {
    std::size_t runs = 0;
    std::size_t bytes = 0;
    std::size_t lostBytes = 0;  // dropped unread, as the output fell behind the line
};

std::string summaryText(const BusSummary& summary, const NoFrames& noFrames,
                        std::chrono::milliseconds listened);
std::string summaryJson(const BusSummary& summary, const NoFrames& noFrames,
                        std::chrono::milliseconds listened);

}  // namespace orvell::cli
