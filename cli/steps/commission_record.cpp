/*
 * Writes commissioning records as CSV rows, JSON lines or plain text, and reads a report back to
 * learn which addresses were already given. reportHeader and reportRow produce what readReport
 * later accepts, so column order, key spelling and outcome names have to agree on both sides.
 * readReport splits the text into lines and passes each to readCsvRow or readJsonRow, which add to
 * one set of addresses. The first line that does not fit ends the reading with an error and an
 * empty set.
 */
#include "cli/steps/commission_record.h"

#include <array>
#include <vector>

#include "cli/output/json_writer.h"
#include "cli/arguments/number_text.h"
#include "modbus/registers.h"
#include "modbus/value_text.h"

namespace orvell::cli {

namespace {

// The order is shared with csvRow, which fills the cells, and with readCsvRow, which takes the new
// address from index 2 and the outcome from index 7. A changed column also makes readReport refuse
// reports that carry the old header.
constexpr std::array<std::string_view, 9> kColumns{"time",        "factory address", "new address",
                                                   "baud",        "parity",          "value",
                                                   "temperature", "outcome",         "cause"};

// Used to recognise outcome names on reading. An enumerator left out here would still be written,
// but its CSV rows would be refused.
constexpr std::array<CommissionRecord::Outcome, 4> kOutcomes{
    CommissionRecord::Outcome::Commissioned, CommissionRecord::Outcome::Failed,
    CommissionRecord::Outcome::Collision, CommissionRecord::Outcome::Writing};

// Matched as plain text, so a row fits only when no space follows the colon.
constexpr std::string_view kNewAddressKey = R"("new_address":)";
// Spells out the name that outcomeName gives for Writing; the two have to change together.
constexpr std::string_view kWritingOutcome = R"("outcome":"writing")";

// A cell as CSV has it: quoted where it holds a comma or a quote, quotes
// doubled. A line end would end the row, so it becomes a space.
std::string csvCell(std::string text) {
    // Quoting would not help with a line end: readReport cuts the text at line ends before any
    // quotes are looked at.
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    if (text.find_first_of(",\"") == std::string::npos) {
        return text;
    }
    // The text a "b", c becomes "a ""b"", c" with the outer quotes included.
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// The cells of one CSV row as csvCell writes them; nothing where a quote is left open.
std::optional<std::vector<std::string>> csvCells(std::string_view row) {
    // Starts with one cell, since a row has one more cell than it has separating commas. An empty
    // row thus gives one empty cell.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        // A doubled quote has to be tested before a single one, or it would close and reopen the
        // cell and the quote itself would be lost. The row "a,""b""",c gives the two cells a,"b"
        // and c.
        if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    return cells;
}

std::string optionalText(const std::optional<float>& value) {
    return value ? threeDecimals(*value) : std::string();
}

std::string csvRow(const CommissionRecord& r) {
    // Sized by kColumns, so too many cells do not compile. Too few would compile and leave empty
    // cells at the end.
    const std::array<std::string, kColumns.size()> cells{
        r.time,
        std::to_string(r.factoryAddress),
        r.newAddress ? std::to_string(*r.newAddress) : std::string(),
        r.line ? std::to_string(r.line->baudRate) : std::string(),
        r.line ? std::string(parityName(r.line->parity)) : std::string(),
        optionalText(r.value),
        optionalText(r.temperature),
        std::string(outcomeName(r.outcome)),
        r.cause};
    std::string row;
    for (const std::string& cell : cells) {
        // The comma depends on the row already holding text, so the time in the first cell must
        // not be empty, or the comma after it would be missing.
        row += (row.empty() ? "" : ",") + csvCell(cell);
    }
    return row + "\n";
}

std::string jsonRow(const CommissionRecord& r) {
    JsonWriter json;
    json.beginObject().key("time").string(r.time);
    json.key("factory_address").number(static_cast<long long>(r.factoryAddress));
    json.key("new_address");
    if (r.newAddress) {
        json.number(static_cast<long long>(*r.newAddress));
    } else {
        json.null();
    }
    json.key("baud");
    if (r.line) {
        json.number(static_cast<long long>(r.line->baudRate));
        json.key("parity").string(parityName(r.line->parity));
    } else {
        // Without a line both keys are still written, each as null, so the rows keep the same set
        // of keys.
        json.null().key("parity").null();
    }
    // The pairs hold pointers to the optionals: *value is the optional and **value the number in
    // it.
    for (const auto& [key, value] :
         {std::pair{"value", &r.value}, std::pair{"temperature", &r.temperature}}) {
        json.key(key);
        if (*value) {
            json.number(**value);
        } else {
            json.null();
        }
    }
    json.key("outcome").string(outcomeName(r.outcome)).key("cause").string(r.cause).endObject();
    return json.text() + "\n";
}

std::optional<std::uint8_t> addressInReport(std::string_view text) {
    // The bounds are checked on the wide number, before it is narrowed to a byte.
    const std::optional<long long> number =
        parseNumber(text, kLowestSlaveAddress, kHighestSlaveAddress);
    if (!number) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*number);
}

bool isOutcomeName(std::string_view name) {
    for (const CommissionRecord::Outcome outcome : kOutcomes) {
        if (outcomeName(outcome) == name) {
            return true;
        }
    }
    return false;
}

// A row's new address: nothing when it has none, false when the row is not one of ours.
bool readCsvRow(std::string_view row, std::set<std::uint8_t>& given) {
    const auto cells = csvCells(row);
    // The cell count is tested before index 7 is read, so a short row is refused rather than read
    // past its end.
    if (!cells || cells->size() != kColumns.size() || !isOutcomeName((*cells)[7])) {
        return false;
    }
    const std::string& newAddress = (*cells)[2];
    // A row with outcome writing is valid but gives no address. A failed row that carries one does
    // count, in line with what recordText says of it.
    if (newAddress.empty() || (*cells)[7] == outcomeName(CommissionRecord::Outcome::Writing)) {
        return true;
    }
    const std::optional<std::uint8_t> address = addressInReport(newAddress);
    if (address) {
        given.insert(*address);
    }
    // Text that is no valid slave address makes the whole row foreign, not merely one without an
    // address.
    return address.has_value();
}

// A JSON line's "new_address": a number or null. The key cannot be part of a
// string value, where its quotes would be escaped.
bool readJsonRow(std::string_view row, std::set<std::uint8_t>& given) {
    const std::size_t key = row.find(kNewAddressKey);
    if (!row.starts_with('{') || !row.ends_with('}') || key == std::string_view::npos) {
        return false;
    }
    std::string_view value = row.substr(key + kNewAddressKey.size());
    // From 12,"baud":9600} this keeps 12. An end is found in each case, as the row was checked to
    // close with a brace.
    value = value.substr(0, value.find_first_of(",}"));
    // Quotes within a string value are escaped: the outcome cannot be part of one.
    if (value == "null" || row.find(kWritingOutcome) != std::string_view::npos) {
        return true;
    }
    const std::optional<std::uint8_t> address = addressInReport(value);
    if (address) {
        given.insert(*address);
    }
    return address.has_value();
}

}  // namespace

std::string_view outcomeName(CommissionRecord::Outcome outcome) {
    switch (outcome) {
        case CommissionRecord::Outcome::Commissioned:
            return "commissioned";
        case CommissionRecord::Outcome::Failed:
            return "failed";
        case CommissionRecord::Outcome::Collision:
            return "collision";
        case CommissionRecord::Outcome::Writing:
            return "writing";
    }
    // For a value outside the enumerators; the listed cases have all returned.
    return "failed";
}

std::string reportHeader() {
    std::string header;
    for (const std::string_view column : kColumns) {
        header += (header.empty() ? "" : ",") + std::string(column);
    }
    return header + "\n";
}

std::string reportRow(const CommissionRecord& record, bool json) {
    return json ? jsonRow(record) : csvRow(record);
}

std::string recordText(const CommissionRecord& r) {
    const std::string factory = "address " + std::to_string(r.factoryAddress);
    std::string text = r.time + "  ";
    switch (r.outcome) {
        case CommissionRecord::Outcome::Commissioned:
            // The optional parts are worded for absence: a missing reading shows as a dash, a
            // missing line drops its "at" part, and a cause is added after a semicolon only when
            // there is one.
            text += factory + " is now " + std::to_string(r.newAddress.value_or(0)) +
                    (r.line ? " at " + lineText(*r.line) : std::string()) + ": value " +
                    (r.value ? threeDecimals(*r.value) : "-") + ", temperature " +
                    (r.temperature ? threeDecimals(*r.temperature) : "-") +
                    (r.cause.empty() ? "" : "; " + r.cause);
            break;
        case CommissionRecord::Outcome::Failed:
            text +=
                factory + " not commissioned: " + r.cause +
                (r.newAddress ? " (address " + std::to_string(*r.newAddress) + " counted as given)"
                              : "");
            break;
        case CommissionRecord::Outcome::Collision:
            text += factory + ": " + r.cause + "; nothing written";
            break;
        case CommissionRecord::Outcome::Writing:
            text += factory + ": writing address " + std::to_string(r.newAddress.value_or(0));
            break;
    }
    return text + "\n";
}

ReportReading readReport(std::string_view text, bool json) {
    ReportReading reading;
    const std::string header = reportHeader();
    // A view into header without its line end, to compare with lines that have lost theirs. It is
    // valid only as long as header lives.
    const std::string_view headerLine = std::string_view(header).substr(0, header.size() - 1);
    // JSON reports have no header, so their first line is already read as a row.
    bool headerSeen = json;
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        // A last line without a line end runs to the end of the text; start then passes the size
        // and the loop ends.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank lines are skipped, so the number in an error is the line's place in
        // the text.
        ++number;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        // Until the header is seen, a CSV line has to equal it exactly; after that each line is
        // read as a row. An empty text never gets here and yields no addresses and no error.
        const bool known = !headerSeen ? line == headerLine
                           : json      ? readJsonRow(line, reading.given)
                                       : readCsvRow(line, reading.given);
        if (!known) {
            // Drops the addresses of earlier rows, so a refused report does not pass for a partly
            // read one.
            reading.given.clear();
            reading.error =
                "line " + std::to_string(number) + " is not " +
                (headerSeen ? "a row" : "the header") +
                (json ? " of a JSON commissioning report" : " of a CSV commissioning report");
            return reading;
        }
        headerSeen = true;
    }
    return reading;
}

}  // namespace orvell::cli
