/*
 * Writes a watch's readings as CSV, one column per instrument in the order of the addresses.
 * Values must come in that same order, as nothing here matches them up.
 */
#include "cli/output/csv_writer.h"

#include "modbus/value_text.h"

namespace orvell::cli {

std::string csvHeader(const std::vector<std::uint8_t>& addresses) {
    std::string line = "time";
    for (const std::uint8_t address : addresses) {
        line += ",address " + std::to_string(address);
    }
    return line + "\n";
}

std::string csvRow(const std::string& timeStamp, const std::vector<std::optional<float>>& values) {
    std::string line = timeStamp;
    for (const std::optional<float>& value : values) {
        // The comma comes first, so a missing value leaves an empty cell: 1.5 and none give
        // ",1.500,".
        line += ',';
        if (value) {
            line += threeDecimals(*value);
        }
    }
    return line + "\n";
}

// Keeps only a reference; the stream must outlive the writer.
CsvWriter::CsvWriter(std::ostream& out, const std::vector<std::uint8_t>& addresses) : out_(out) {
    out_ << csvHeader(addresses) << std::flush;
}

void CsvWriter::write(const std::string& timeStamp,
                      const std::vector<std::optional<float>>& values) {
    out_ << csvRow(timeStamp, values) << std::flush;
}

}  // namespace orvell::cli
