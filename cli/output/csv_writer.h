#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvell::cli {

// The header of a watch's CSV: the time, then one column per instrument.
std::string csvHeader(const std::vector<std::uint8_t>& addresses);
// One reading of every instrument: the time stamp, then each value with three
// decimals, or an empty cell where the instrument gave no reply.
std::string csvRow(const std::string& timeStamp, const std::vector<std::optional<float>>& values);

// Writes the header at once and each row as it comes, flushed, so that the
// file is complete whenever the program stops.
class CsvWriter {
  public:
    CsvWriter(std::ostream& out, const std::vector<std::uint8_t>& addresses);
    void write(const std::string& timeStamp, const std::vector<std::optional<float>>& values);

  private:
    std::ostream& out_;
};

}  // namespace orvell::cli
