/*
 * Turns the results of the commands into lines of text or JSON on a stream the caller passes, with
 * a json flag choosing the form. The JSON side fills a JsonWriter through small helpers shared
 * between commands, then writes its text as one line. A missing measurement shows as "-" in text
 * and as null in JSON. During a scan printFound() gives each instrument as it turns up;
 * printScan() closes with a summary, which in JSON repeats the instruments and in text only counts
 * them.
 */
#include "cli/output/output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/output/hex_bytes.h"
#include "cli/output/json_writer.h"
#include "modbus/value_text.h"

namespace orvell::cli {

namespace {

// Tests whether the optional holds a value, not the number itself, so a measured 0 is still
// printed as a number.
std::string valueText(const std::optional<float>& value) {
    return value ? threeDecimals(*value) : std::string("-");
}

std::string registersText(const std::optional<CommRegisters>& registers) {
    if (!registers) {
        return "registers -";
    }
    // Codes that stand for no known line setting are shown raw, so the reader still sees what the
    // device holds.
    const std::optional<LineChoice> line = registeredLine(*registers);
    if (!line) {
        return "parity code " + std::to_string(registers->parity) + ", baud code " +
               std::to_string(registers->baudCode);
    }
    return "parity " + std::string(parityName(line->parity)) + ", baud " +
           std::to_string(line->baudRate);
}

// Writes a complete object, so the caller must have just written a key or be inside an array. The
// casts to long long here and below are needed: a narrower integer would be ambiguous between the
// long long and float overloads of number().
void lineJson(JsonWriter& json, const LineChoice& line) {
    json.beginObject()
        .key("baud")
        .number(static_cast<long long>(line.baudRate))
        .key("parity")
        .string(parityName(line.parity))
        .endObject();
}

void optionalNumber(JsonWriter& json, const std::optional<float>& value) {
    if (value) {
        json.number(*value);
    } else {
        json.null();
    }
}

void registersJson(JsonWriter& json, const std::optional<CommRegisters>& registers) {
    if (!registers) {
        json.null();
        return;
    }
    // The raw codes are always given; the decoded "parity" and "baud" follow only when the codes
    // map to a line setting, so a reader must expect those two keys to be absent.
    json.beginObject()
        .key("parity_code")
        .number(static_cast<long long>(registers->parity))
        .key("address")
        .number(static_cast<long long>(registers->address))
        .key("baud_code")
        .number(static_cast<long long>(registers->baudCode));
    if (const std::optional<LineChoice> line = registeredLine(*registers)) {
        json.key("parity").string(parityName(line->parity));
        json.key("baud").number(static_cast<long long>(line->baudRate));
    }
    json.endObject();
}

std::string milliseconds(std::chrono::microseconds time) {
    std::array<char, 32> text{};
    // Dividing as double keeps the fraction of a millisecond: 1500 microseconds give "1.5".
    std::snprintf(text.data(), text.size(), "%.1f", static_cast<double>(time.count()) / 1000.0);
    return text.data();
}

// The addresses a stopped scan probed at its `i`th line setting, or those it
// did not: from and to, empty where from is beyond to.
struct AddressRange {
    int from = 0;
    int to = 0;
};
// Settings before linesDone were probed in full, the one at linesDone up to r.reached, later ones
// not at all. With addresses 1-247, linesDone 0 and reached 57, setting 0 gives 1-57 and setting 1
// gives the empty range 1-0.
AddressRange coveredRange(const ScanResult& r, std::size_t i) {
    if (i < r.linesDone) {
        return {r.from, r.to};
    }
    return {r.from, i == r.linesDone ? r.reached : r.from - 1};
}
// The complement of coveredRange(): in the same example setting 0 gives 58-247 and setting 1 the
// whole 1-247. A finished setting gives to + 1 up to to, which counts as empty.
AddressRange missedRange(const ScanResult& r, std::size_t i) {
    if (i < r.linesDone) {
        return {r.to + 1, r.to};
    }
    // If the scan stopped before the first address of this setting, reached + 1 may lie below
    // r.from; the maximum keeps the range within what was asked for. With from 10 and reached 0 it
    // starts at 10, not 1.
    return {i == r.linesDone ? std::max(r.reached + 1, int{r.from}) : r.from, r.to};
}

// "covered: 9600 8N1 addresses 1-57; not covered: 9600 8N1 addresses 58-247,
// 9600 8E1": a setting's whole range goes without saying.
std::string coverageText(const ScanResult& r) {
    // Takes coveredRange or missedRange as a function pointer, so both halves of the sentence are
    // built by the same loop.
    const auto part = [&](AddressRange (*range)(const ScanResult&, std::size_t)) {
        std::string text;
        for (std::size_t i = 0; i < r.lines.size(); ++i) {
            const AddressRange addresses = range(r, i);
            if (addresses.from > addresses.to) {
                continue;
            }
            text += (text.empty() ? "" : ", ") + lineText(r.lines[i]);
            if (addresses.from != r.from || addresses.to != r.to) {
                text += " addresses " + std::to_string(addresses.from) + "-" +
                        std::to_string(addresses.to);
            }
        }
        // Reached with no text when all ranges were empty, for instance on the covered side when
        // the scan stopped before its first probe.
        return text.empty() ? std::string("nothing") : text;
    };
    return "covered: " + part(coveredRange) + "; not covered: " + part(missedRange);
}

// The JSON counterpart of coverageText(). It leaves out empty ranges too, but always writes "from"
// and "to", even for a setting's whole range, so that a program need not infer them.
void coverageJson(JsonWriter& json, const ScanResult& r,
                  AddressRange (*range)(const ScanResult&, std::size_t)) {
    json.beginArray();
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
        const AddressRange addresses = range(r, i);
        if (addresses.from > addresses.to) {
            continue;
        }
        json.beginObject().key("line");
        lineJson(json, r.lines[i]);
        json.key("from").number(static_cast<long long>(addresses.from));
        json.key("to").number(static_cast<long long>(addresses.to)).endObject();
    }
    json.endArray();
}

// A device's own text between quotes: printable ASCII as it is, a quote or a
// backslash escaped, any other byte as \xNN, so that nothing a device sends
// moves the terminal or breaks the line.
std::string quoted(const std::string& text) {
    std::string shown = "\"";
    for (const char c : text) {
        // The unsigned value matters where char is signed: a byte such as 0xE9 would otherwise be
        // negative and print as more than two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            // Room for exactly a backslash, an x, two digits and the terminator: 0x1B becomes
            // \x1B.
            std::array<char, 5> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02X", byte);
            shown += escaped.data();
        }
    }
    return shown + "\"";
}

// Ties an object's id to its two names, so identityJson() and identityText() walk the same table
// in the same order.
struct BasicObject {
    std::uint8_t id;
    const char* text;  // as a line says it
    const char* key;   // as JSON names it
};
constexpr std::array<BasicObject, 3> kBasicObjects{{
    {kVendorNameObject, "vendor", "vendor"},
    {kProductCodeObject, "product code", "product_code"},
    {kRevisionObject, "revision", "revision"},
}};

// Writes the same keys for every device, with null for what it did not supply, so the shape of the
// object does not depend on the answer.
void identityJson(JsonWriter& json, const DeviceIdentity& identity) {
    json.beginObject();
    for (const BasicObject& object : kBasicObjects) {
        json.key(object.key);
        const std::optional<std::string> value =
            identity.identification ? identificationObject(*identity.identification, object.id)
                                    : std::nullopt;
        if (value) {
            json.string(*value);
        } else {
            json.null();
        }
    }
    json.key("server_id");
    if (identity.serverId) {
        // The server ID goes out as hex text, because its bytes need not be readable characters.
        json.string(hexBytes(*identity.serverId));
    } else {
        json.null();
    }
    json.key("problem");
    if (identity.problem.empty()) {
        json.null();
    } else {
        json.string(identity.problem);
    }
    json.endObject();
}

void foundJson(JsonWriter& json, const FoundInstrument& found) {
    json.beginObject().key("address").number(static_cast<long long>(found.address));
    json.key("line");
    lineJson(json, found.line);
    json.key("value");
    optionalNumber(json, found.value);
    json.key("registers");
    registersJson(json, found.registers);
    json.key("slowest_reply_us").number(static_cast<long long>(found.slowestReply.count()));
    json.key("late").boolean(found.late);
    // The "identity" key appears only when the result carries an identity; its absence differs
    // from an identity whose fields are all null.
    if (found.identity) {
        json.key("identity");
        identityJson(json, *found.identity);
    }
    json.endObject();
}

void scanText(std::ostream& out, const ScanResult& r) {
    // Late replies are explained before the summary, with the instrument's slowest reply set
    // against the probe's wait, so the user can judge whether a longer time-out is needed.
    for (const FoundInstrument& found : r.found) {
        if (found.late) {
            out << "address " << static_cast<int>(found.address) << " answered slowly: after "
                << milliseconds(found.slowestReply) << " ms, beyond the probe's "
                << milliseconds(r.wait) << " ms; found by its late reply\n";
        }
    }
    // The instruments were printed as they were found, the warnings went to
    // standard error as they came.
    const std::string waits =
        "time-out " + milliseconds(r.wait) + " ms, " + milliseconds(r.fullWait) + " ms to confirm";
    // The count comes first in both endings; only what follows depends on whether the scan was
    // stopped.
    out << r.found.size() << (r.found.size() == 1 ? " instrument" : " instruments") << " found";
    // A stopped scan must not claim the full address range, so it reports its coverage instead.
    if (r.stopped) {
        out << " in " << r.elapsed.count() << " ms, stopped (" << coverageText(r) << "; " << waits
            << ")\n";
        return;
    }
    out << " at addresses " << static_cast<int>(r.from) << "-" << static_cast<int>(r.to) << " in "
        << r.elapsed.count() << " ms (" << r.lines.size()
        << (r.lines.size() == 1 ? " line setting" : " line settings") << ", " << waits << ")\n";
}

// Builds the whole result as one object, written only when complete. Unlike the text form, it
// includes the instruments and warnings themselves, so it can be read without the earlier output.
void scanJson(std::ostream& out, const ScanResult& r) {
    JsonWriter json;
    json.beginObject().key("port").string(r.port).key("lines").beginArray();
    for (const LineChoice& line : r.lines) {
        lineJson(json, line);
    }
    // Closes the "lines" array opened before the loop; the chains around the next loops hand over
    // from one array to the next in the same way.
    json.endArray()
        .key("from")
        .number(static_cast<long long>(r.from))
        .key("to")
        .number(static_cast<long long>(r.to))
        .key("found")
        .beginArray();
    for (const FoundInstrument& found : r.found) {
        foundJson(json, found);
    }
    json.endArray().key("warnings").beginArray();
    for (const ScanWarning& warning : r.warnings) {
        json.beginObject().key("address").number(static_cast<long long>(warning.address));
        json.key("line");
        lineJson(json, warning.line);
        json.key("text").string(garbledWarning(warning)).endObject();
    }
    // The time units are part of the key names: the waits are in microseconds, the elapsed time in
    // milliseconds.
    json.endArray()
        .key("timeout_us")
        .number(static_cast<long long>(r.wait.count()))
        .key("full_timeout_us")
        .number(static_cast<long long>(r.fullWait.count()))
        .key("elapsed_ms")
        .number(static_cast<long long>(r.elapsed.count()))
        .key("requests")
        .number(static_cast<long long>(r.traffic.requests))
        .key("request_bytes")
        .number(static_cast<long long>(r.traffic.requestBytes))
        .key("reply_bytes")
        .number(static_cast<long long>(r.traffic.replyBytes))
        .key("timeouts")
        .number(static_cast<long long>(r.traffic.timeouts))
        .key("stopped")
        .boolean(r.stopped);
    // The two coverage keys exist only for a stopped scan; readers should test "stopped" before
    // looking for them.
    if (r.stopped) {
        json.key("covered");
        coverageJson(json, r, coveredRange);
        json.key("not_covered");
        coverageJson(json, r, missedRange);
    }
    json.endObject();
    out << json.text() << "\n";
}

}  // namespace

// Shared with scanJson(), so the warning text in the JSON result is the same as the one this
// function gives its other callers.
std::string garbledWarning(const ScanWarning& warning) {
    return "address " + std::to_string(warning.address) + " at " + lineText(warning.line) + ": " +
           warning.cause + "; two instruments may share this address";
}

void printPorts(std::ostream& out, const std::vector<ListedPort>& ports, bool json) {
    if (!json) {
        for (const ListedPort& port : ports) {
            out << "COM" << port.number << "\t" << port.resolvesTo << "\n";
        }
        return;
    }
    // A new writer for each port gives one object per line rather than an array. An empty list
    // prints nothing in either form.
    for (const ListedPort& port : ports) {
        JsonWriter writer;
        writer.beginObject()
            .key("port")
            .string("COM" + std::to_string(port.number))
            .key("resolves_to")
            .string(port.resolvesTo)
            .endObject();
        out << writer.text() << "\n";
    }
}

// Called for a single instrument, with the same object layout as the entries of "found" in
// scanJson().
void printFound(std::ostream& out, const FoundInstrument& found, bool json) {
    if (json) {
        JsonWriter writer;
        foundJson(writer, found);
        // The flush makes the line visible at once, also when the output goes to a pipe or file
        // that would otherwise be buffered.
        out << writer.text() << "\n" << std::flush;
        return;
    }
    out << "address " << static_cast<int>(found.address) << " at " << lineText(found.line)
        << ": value " << valueText(found.value) << ", " << registersText(found.registers);
    if (found.identity) {
        out << ", " << identityText(*found.identity);
    }
    out << "\n" << std::flush;
}

// The line argument is a zero-based index that must be below r.lines.size(); it is shown one
// higher, so index 0 of 3 settings reads "1 of 3".
std::string scanProgressText(const ScanResult& r, std::size_t line, int address) {
    return lineText(r.lines[line]) + " (" + std::to_string(line + 1) + " of " +
           std::to_string(r.lines.size()) + "), address " + std::to_string(address) + " of " +
           std::to_string(r.from) + "-" + std::to_string(r.to) + ", " +
           std::to_string(r.found.size()) + " found";
}

void printScan(std::ostream& out, const ScanResult& result, bool json) {
    if (json) {
        scanJson(out, result);
    } else {
        scanText(out, result);
    }
}

// Each part of the reading may be missing on its own. The text form shows a dash for it, while the
// JSON form also gives the cause.
void printRead(std::ostream& out, const ReadResult& r, bool json) {
    if (!json) {
        out << "address " << static_cast<int>(r.address) << ": value " << valueText(r.value)
            << ", temperature " << valueText(r.temperature) << ", " << registersText(r.registers)
            << "\n";
        return;
    }
    JsonWriter writer;
    writer.beginObject().key("address").number(static_cast<long long>(r.address));
    writer.key("value");
    optionalNumber(writer, r.value);
    writer.key("temperature");
    optionalNumber(writer, r.temperature);
    writer.key("registers");
    registersJson(writer, r.registers);
    // The "problems" object is always present and stays empty when nothing failed. Its keys match
    // those of the parts above, so a null "value" can be looked up there under the same name.
    writer.key("problems").beginObject();
    // The pairs hold pointers to the causes, which avoids copying the strings into the list.
    for (const auto& [what, cause] :
         {std::pair{"value", &r.valueCause}, std::pair{"temperature", &r.temperatureCause},
          std::pair{"registers", &r.registersCause}}) {
        if (!cause->empty()) {
            writer.key(what).string(*cause);
        }
    }
    // The first call closes "problems", the second the outer object.
    writer.endObject().endObject();
    out << writer.text() << "\n";
}

// Gives one description, in order of preference: the server ID, then the named identification
// objects, then the reason there is neither. If both kinds are held only the server ID is shown;
// identityJson() gives both.
std::string identityText(const DeviceIdentity& identity) {
    if (identity.serverId) {
        return "server ID " + hexBytes(*identity.serverId);
    }
    if (!identity.identification) {
        return "no identity (" + identity.problem + ")";
    }
    std::string text;
    for (const BasicObject& object : kBasicObjects) {
        // Absent objects are skipped, and the separator depends on the text so far, so no stray
        // comma appears when the first one is missing. The value is quoted because it comes from
        // the device.
        if (const auto value = identificationObject(*identity.identification, object.id)) {
            text += (text.empty() ? "" : ", ") + std::string(object.text) + " " + quoted(*value);
        }
    }
    // An identification can arrive without any of the three objects in the table; the sentence
    // keeps the line from ending empty.
    return text.empty() ? "a device identification without its basic objects" : text;
}

void printIdentity(std::ostream& out, std::uint8_t address, const DeviceIdentity& identity,
                   bool json) {
    if (!json) {
        out << "address " << static_cast<int>(address) << ": " << identityText(identity) << "\n";
        return;
    }
    JsonWriter writer;
    writer.beginObject().key("address").number(static_cast<long long>(address)).key("identity");
    identityJson(writer, identity);
    writer.endObject();
    out << writer.text() << "\n";
}

// Expects a count of at least 1. The last register is first + count - 1, so 2 registers from 100
// read "holding registers 100-101".
std::string registerRangeText(RegisterTable table, std::uint16_t first, std::size_t count) {
    std::string text = table == RegisterTable::Input ? "input register" : "holding register";
    if (count == 1) {
        return text + " " + std::to_string(first);
    }
    return text + "s " + std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// Each value on a line of its own with the registers that hold it; a write on
// one line. The format has taken the registers' count when the command line
// was read.
void printRegisters(std::ostream& out, const RegistersResult& r, bool json) {
    // Both forms use these texts, so a value looks the same on a text line and in the JSON
    // "values".
    const std::vector<std::string> values = registersAsText(r.registers, r.format).texts;
    const std::size_t width = registersPerValue(r.format);
    if (json) {
        JsonWriter writer;
        writer.beginObject();
        // A writeFunction of 0 marks a plain read; any other value marks a write and is itself the
        // function code to report.
        if (r.writeFunction != 0) {
            writer.key("command").string("write-regs");
        }
        // For a read no function code is stored, so it is derived from the table: the input table
        // gives the code for reading input registers, the other that for holding registers.
        writer.key("address")
            .number(static_cast<long long>(r.address))
            .key("table")
            .string(r.table == RegisterTable::Input ? "input" : "holding")
            .key("function")
            .number(static_cast<long long>(r.writeFunction != 0 ? r.writeFunction
                                           : r.table == RegisterTable::Input
                                               ? kReadInputRegisters
                                               : kReadHoldingRegisters))
            .key("first")
            .number(static_cast<long long>(r.first))
            .key("count")
            .number(static_cast<long long>(r.registers.size()))
            .key("format")
            .string(registerFormatName(r.format))
            .key("registers")
            .beginArray();
        // The raw words come before the formatted values, so a reader can decode them again in
        // another format.
        for (const std::uint16_t word : r.registers) {
            writer.number(static_cast<long long>(word));
        }
        writer.endArray().key("values").beginArray();
        for (const std::string& value : values) {
            // Depending on the format a value may be a JSON number or a string, so one array can
            // hold both kinds.
            writer.shownValue(value);
        }
        writer.endArray();
        if (r.writeFunction != 0) {
            writer.key("confirmed").boolean(true);
        }
        writer.endObject();
        out << writer.text() << "\n";
        return;
    }
    const std::string device = "address " + std::to_string(r.address) + ", ";
    if (r.writeFunction != 0) {
        // A write names its whole register range once and then lists all values on that line.
        out << device << registerRangeText(r.table, r.first, r.registers.size()) << ": wrote";
        for (const std::string& value : values) {
            out << " " << value;
        }
        out << " by function " << static_cast<int>(r.writeFunction) << ", echoed and read back\n";
        return;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Value i starts i * width registers after the first: with first 100 and width 2, the
        // second value is shown at 102-103.
        const auto first = static_cast<std::uint16_t>(r.first + i * width);
        out << device << registerRangeText(r.table, first, width) << ": " << values[i] << "\n";
    }
}

void printChange(std::ostream& out, const ChangeResult& r, bool json) {
    if (!json) {
        out << r.message << "\n";
        return;
    }
    JsonWriter writer;
    writer.beginObject().key("command").string(r.what);
    // Only a result that carries an old address gets this key; otherwise it is left out rather
    // than set to null.
    if (r.oldAddress) {
        writer.key("old_address").number(static_cast<long long>(*r.oldAddress));
    }
    writer.key("address")
        .number(static_cast<long long>(r.address))
        .key("confirmed")
        .boolean(r.confirmed)
        .key("message")
        .string(r.message)
        .endObject();
    out << writer.text() << "\n";
}

// The two vectors run in parallel: values[i] belongs to addresses[i], so values must have at least
// as many entries as addresses.
void printReading(std::ostream& out, const std::string& timeStamp,
                  const std::vector<std::uint8_t>& addresses,
                  const std::vector<std::optional<float>>& values, bool json) {
    if (!json) {
        out << timeStamp;
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            // The cast is needed because a std::uint8_t sent to a stream prints as a character,
            // not as a number.
            out << "  " << static_cast<int>(addresses[i]) << "=" << valueText(values[i]);
        }
        out << "\n" << std::flush;
        return;
    }
    JsonWriter writer;
    writer.beginObject().key("time").string(timeStamp).key("values").beginObject();
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // JSON keys must be strings, so address 5 becomes the key "5". An address that gave no
        // value keeps its key, with null.
        writer.key(std::to_string(addresses[i]));
        optionalNumber(writer, values[i]);
    }
    writer.endObject().endObject();
    out << writer.text() << "\n" << std::flush;
}

void printError(std::ostream& out, const std::string& text, bool json) {
    if (!json) {
        out << "orvell-cli: " << text << "\n";
        return;
    }
    JsonWriter writer;
    writer.beginObject().key("error").string(text).endObject();
    out << writer.text() << "\n";
}

// The message always goes to console.err as text. In JSON mode it also goes to console.out as an
// object, so a program reading that stream sees the failure too. The status comes back unchanged,
// which lets a caller report and return in one statement.
int failWith(Console& console, bool json, const std::string& text, int status) {
    printError(console.err, text, false);
    if (json) {
        printError(console.out, text, true);
    }
    return status;
}

}  // namespace orvell::cli
