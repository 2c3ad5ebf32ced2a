/*
 * Turns decoded bus events and the closing summary into output strings: a line of text, a JSON
 * object or a CSV row. The functions keep no state and write to no stream; the caller gets a
 * finished string and prints it. The three forms share the helpers for names, values and times, so
 * a change in one of those shows in several outputs. An event's missing field is left out of the
 * text and the JSON, but keeps its empty cell in the CSV, where the columns must line up.
 */
#include "cli/output/bus_event_text.h"

#include <array>
#include <cstdio>
#include <vector>

#include "cli/output/hex_bytes.h"
#include "cli/output/json_writer.h"
#include "modbus/exception_name.h"
#include "modbus/function_codes.h"
#include "modbus/value_text.h"

namespace orvell::cli {

namespace {

// Milliseconds with three decimals: "17.043".
std::string milliseconds(std::chrono::microseconds time) {
    // The division is done in double, as an integer one would drop the decimals: 17043
    // microseconds become 17.043. The buffer holds even the largest 64-bit count, which has 16
    // digits before the point.
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.3f", static_cast<double>(time.count()) / 1000.0);
    return text.data();
}

// The values in the format; registers a 32-bit format cannot pair (an odd
// count) as they are, one number each.
std::vector<std::string> valueTexts(const BusEvent& event, RegisterFormat format) {
    RegisterTexts shown = registersAsText(event.values, format);
    // The fault's own text is dropped, so the output does not say that the format was given up.
    // Three words asked for in a 32-bit format come back as three plain numbers.
    if (!shown.fault.empty()) {
        shown = registersAsText(event.values, RegisterFormat::Uint16);
    }
    return shown.texts;
}

// Both ends are included, hence the - 1: first 10 and count 4 give 10 + 4 - 1 = 13, shown as
// "10-13". A single register is shown without a dash.
std::string rangeText(const RegisterRange& range) {
    if (range.count == 1) {
        return std::to_string(range.first);
    }
    return std::to_string(range.first) + "-" +
           std::to_string(static_cast<long>(range.first) + range.count - 1);
}

// Code 2 gives "exception 2 (illegal data address)". The code is promoted to int by to_string, so
// it prints as digits and not as a character.
std::string exceptionText(std::uint8_t code) {
    return "exception " + std::to_string(code) + " (" + exceptionName(code) + ")";
}

// The function code has no empty state of its own, so the address stands in for it: an event
// without an address is taken to have no function either. Test this before reading event.function.
bool hasFunction(const BusEvent& event) {
    return event.address.has_value();
}

// "1 request", "2 requests".
std::string counted(std::size_t count, const std::string& one, const std::string& many) {
    // Only exactly 1 takes the singular; 0 gives "0 requests".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Appends to the caller's line, which already names the device, and ends it. One device may read
// "3 requests, 2 replies, 1 time-out, 0 errors; reply time median 17.043 ms, worst 20.100 ms".
// Frames of other functions are named only when there were some.
void deviceSummaryText(std::string& text, const DeviceSummary& device) {
    text += counted(device.requests, "request", "requests") + ", " +
            counted(device.replies, "reply", "replies") + ", " +
            counted(device.timeouts, "time-out", "time-outs") + ", " +
            counted(device.errors, "error", "errors");
    if (device.otherFunctions > 0) {
        text += ", " + counted(device.otherFunctions, "frame of another function",
                               "frames of other functions");
    }
    // Without a median the whole part on reply times is left out. The worst time is dereferenced
    // on the strength of this one test, so the two must be present or absent together.
    if (const auto median = device.replyTimes.median()) {
        text += "; reply time median " + milliseconds(*median) + " ms, worst " +
                milliseconds(*device.replyTimes.worst()) + " ms";
    }
    text += "\n";
}

// Adds its keys to an object the caller has already begun and will end. Unlike the text form it
// writes every key each time, with null for a time that does not exist, so that a reader finds the
// same keys for every device. Times are whole microseconds here, not milliseconds.
void deviceSummaryJson(JsonWriter& json, const DeviceSummary& device) {
    json.key("requests")
        .number(static_cast<long long>(device.requests))
        .key("replies")
        .number(static_cast<long long>(device.replies))
        .key("timeouts")
        .number(static_cast<long long>(device.timeouts))
        .key("errors")
        .number(static_cast<long long>(device.errors))
        .key("other_functions")
        .number(static_cast<long long>(device.otherFunctions))
        .key("reply_median_us");
    if (const auto median = device.replyTimes.median()) {
        json.number(static_cast<long long>(median->count()));
    } else {
        json.null();
    }
    json.key("reply_worst_us");
    if (const auto worst = device.replyTimes.worst()) {
        json.number(static_cast<long long>(worst->count()));
    } else {
        json.null();
    }
}

// A CSV cell holds no comma, quote or line end: none of the texts here do.
std::string csvCells(const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The comma goes before each cell but the first, so an empty cell still keeps its place in
        // the row.
        row += (i == 0 ? "" : ",") + cells[i];
    }
    return row + "\n";
}

// Values are parted by spaces, not commas, which keeps a whole list within one CSV cell.
std::string joined(const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& part : texts) {
        text += (text.empty() ? "" : " ") + part;
    }
    return text;
}

}  // namespace

// These names go into all three outputs, so renaming one changes what scripts read from the JSON
// and the CSV. The views point to string literals and stay valid for the whole run.
std::string_view eventName(BusEventKind kind) {
    switch (kind) {
        case BusEventKind::Request:
            return "request";
        case BusEventKind::Reply:
            return "reply";
        case BusEventKind::Exception:
            return "exception";
        case BusEventKind::CrcFailure:
            return "bad-crc";
        case BusEventKind::Garbled:
            return "garbled";
        case BusEventKind::Timeout:
            return "timeout";
        case BusEventKind::GarbledReply:
            return "garbled-reply";
        case BusEventKind::TemperatureQuery:
            return "temperature-query";
        case BusEventKind::TemperatureReply:
            return "temperature-reply";
        case BusEventKind::OtherFunction:
            return "other-function";
    }
    // Reached only by a value outside the enumerators above. The switch has no default, so a
    // compiler that checks enum switches can point out a new kind that has no name yet.
    return {};
}

std::string functionName(std::uint8_t function) {
    switch (function) {
        case kReadCoils:
            return "read coils";
        case kReadDiscreteInputs:
            return "read discrete inputs";
        case kReadHoldingRegisters:
            return "read holding registers";
        case kReadInputRegisters:
            return "read input registers";
        case kWriteSingleCoil:
            return "write coil";
        case kWriteSingleRegister:
            return "write register";
        case kWriteMultipleCoils:
            return "write coils";
        case kWriteMultipleRegisters:
            return "write registers";
        default:
            break;
    }
    // A code without a name is shown in hex: 43 gives "function 0x2B". That is 13 characters and
    // the terminator, and as a byte never needs more than two hex digits, 16 are enough.
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "function 0x%02X", function);
    return text.data();
}

// Builds the line from left to right, each part only if the event has it: time and kind, address,
// function with its registers, values, a part that depends on the kind, and the reply time. Two
// spaces part the fields; one space ties a register range to its function.
std::string eventText(const BusEvent& event, const std::string& timeStamp, RegisterFormat format) {
    std::string line = timeStamp + "  " + std::string(eventName(event.kind));
    if (event.address) {
        line += "  address " + std::to_string(*event.address);
    }
    if (hasFunction(event)) {
        line += "  " + functionName(event.function);
        if (event.registers) {
            line += " " + rangeText(*event.registers);
        }
    }
    // The test is on the texts and not on the raw words, so that no colon is written with nothing
    // after it.
    const std::vector<std::string> values = valueTexts(event, format);
    if (!values.empty()) {
        line += ": " + joined(values);
    }
    // Raw bytes are shown for three kinds only, to keep the other lines short. The JSON and the
    // CSV give them for any event that holds some.
    switch (event.kind) {
        case BusEventKind::Exception:
            line += ": " + exceptionText(event.exceptionCode);
            break;
        case BusEventKind::TemperatureReply:
            line += "  " + threeDecimals(event.temperature);
            break;
        case BusEventKind::CrcFailure:
        case BusEventKind::Garbled:
        case BusEventKind::OtherFunction:
            line += "  " + std::to_string(event.bytes.size()) + " bytes: " + hexBytes(event.bytes);
            break;
        default:
            break;
    }
    if (event.replyTime) {
        line += "  after " + milliseconds(*event.replyTime) + " ms";
    }
    return line + "\n";
}

// Gives one object on one line, so a reader can take the output line by line. Optional keys are
// left out rather than set to null; a reader must test for them.
std::string eventJson(const BusEvent& event, const std::string& timeStamp, RegisterFormat format) {
    JsonWriter json;
    json.beginObject().key("time").string(timeStamp).key("event").string(eventName(event.kind));
    if (event.address) {
        json.key("address").number(static_cast<long long>(*event.address));
    }
    if (hasFunction(event)) {
        json.key("function").number(static_cast<long long>(event.function));
    }
    if (event.registers) {
        json.key("first")
            .number(static_cast<long long>(event.registers->first))
            .key("count")
            .number(static_cast<long long>(event.registers->count));
    }
    // Both arrays are written or neither. "registers" holds the words as they came and "values"
    // the same words in the chosen format, so the lengths can differ: two words read as one float
    // give two registers and one value.
    if (!event.values.empty()) {
        json.key("registers").beginArray();
        for (const std::uint16_t word : event.values) {
            json.number(static_cast<long long>(word));
        }
        json.endArray().key("values").beginArray();
        for (const std::string& value : valueTexts(event, format)) {
            json.shownValue(value);
        }
        json.endArray();
    }
    if (event.kind == BusEventKind::Exception) {
        json.key("exception_code")
            .number(static_cast<long long>(event.exceptionCode))
            .key("exception")
            .string(exceptionName(event.exceptionCode));
    }
    if (event.kind == BusEventKind::TemperatureReply) {
        json.key("temperature").number(event.temperature);
    }
    // Whole microseconds, as the key says: 17043 here is 17.043 in the CSV's reply_ms column.
    if (event.replyTime) {
        json.key("reply_us").number(static_cast<long long>(event.replyTime->count()));
    }
    if (!event.bytes.empty()) {
        json.key("bytes").string(hexBytes(event.bytes));
    }
    json.endObject();
    return json.text() + "\n";
}

// These twelve names must match the cells of eventCsvRow in number and order; nothing checks that
// the two agree.
std::string eventCsvHeader() {
    return "time,event,address,function,first,count,values,exception_code,exception,"
           "temperature,reply_ms,bytes\n";
}

// Every row has all twelve cells, whatever the kind of event. The exception and temperature cells
// are filled by kind, because those fields are meaningful only for their own kind; the others are
// filled by whether the event holds them.
std::string eventCsvRow(const BusEvent& event, const std::string& timeStamp,
                        RegisterFormat format) {
    const bool exception = event.kind == BusEventKind::Exception;
    return csvCells({
        timeStamp,
        std::string(eventName(event.kind)),
        event.address ? std::to_string(*event.address) : "",
        hasFunction(event) ? std::to_string(event.function) : "",
        event.registers ? std::to_string(event.registers->first) : "",
        event.registers ? std::to_string(event.registers->count) : "",
        joined(valueTexts(event, format)),
        exception ? std::to_string(event.exceptionCode) : "",
        exception ? exceptionName(event.exceptionCode) : "",
        event.kind == BusEventKind::TemperatureReply ? threeDecimals(event.temperature) : "",
        event.replyTime ? milliseconds(*event.replyTime) : "",
        hexBytes(event.bytes),
    });
}

// Several lines, each ended: the time listened, one line per device, the temperature query if
// there was any, and the bytes that belong to no device.
std::string summaryText(const BusSummary& summary, const NoFrames& noFrames,
                        std::chrono::milliseconds listened) {
    std::array<char, 32> seconds{};
    // One decimal is kept: 12340 milliseconds are shown as "12.3".
    std::snprintf(seconds.data(), seconds.size(), "%.1f",
                  static_cast<double>(listened.count()) / 1000.0);
    std::string text = "listened for " + std::string(seconds.data()) + " s:\n";
    for (const auto& [address, device] : summary.devices()) {
        text += "address " + std::to_string(address) + ": ";
        deviceSummaryText(text, device);
    }
    // Either count is enough, since a reply may be heard whose query was not, for example when
    // listening began between the two.
    if (summary.temperatureQueries().requests > 0 || summary.temperatureQueries().replies > 0) {
        text += "temperature query: ";
        deviceSummaryText(text, summary.temperatureQueries());
    }
    text += counted(noFrames.bytes, "byte", "bytes") + " that made no frame, in " +
            counted(noFrames.runs, "run", "runs") + "\n";
    if (noFrames.lostBytes > 0) {
        text += counted(noFrames.lostBytes, "byte", "bytes") +
                " lost unheard: the output fell behind the line\n";
    }
    return text;
}

// Carries the same facts as summaryText, but leaves nothing out: the temperature queries and the
// lost bytes are written even when they are zero. Everything sits under the one key "summary",
// which no event object has, so a reader can tell the last line from the events before it.
std::string summaryJson(const BusSummary& summary, const NoFrames& noFrames,
                        std::chrono::milliseconds listened) {
    JsonWriter json;
    json.beginObject()
        .key("summary")
        .beginObject()
        .key("listened_ms")
        .number(static_cast<long long>(listened.count()))
        .key("devices")
        .beginArray();
    for (const auto& [address, device] : summary.devices()) {
        json.beginObject().key("address").number(static_cast<long long>(address));
        deviceSummaryJson(json, device);
        json.endObject();
    }
    json.endArray().key("temperature_queries").beginObject();
    deviceSummaryJson(json, summary.temperatureQueries());
    // The first object ended here is "temperature_queries"; the two at the end of the chain are
    // "summary" and the outer one.
    json.endObject()
        .key("no_frame_runs")
        .number(static_cast<long long>(noFrames.runs))
        .key("no_frame_bytes")
        .number(static_cast<long long>(noFrames.bytes))
        .key("lost_bytes")
        .number(static_cast<long long>(noFrames.lostBytes))
        .endObject()
        .endObject();
    return json.text() + "\n";
}

}  // namespace orvell::cli
