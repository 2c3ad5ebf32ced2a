#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "cli/arguments/line_choice.h"

namespace orvell::cli {

// What became of one instrument taken from the factory address: one row of a
// commissioning report.
struct CommissionRecord {
    enum class Outcome {
        Commissioned,  // its new address and line settings read back
        Failed,        // a step failed: `cause` names it
        Collision,     // two or more answered at the factory address: nothing written
        // The address is about to be written: in the report before the write,
        // so that a run cut short between the two leaves a trace. Another row
        // of the round follows it.
        Writing,
    };
    std::string time;  // ISO-8601, UTC
    std::uint8_t factoryAddress = 1;
    // The address it holds, or may hold: set once a write of it was not
    // refused, whatever followed, so that no later round gives it again.
    std::optional<std::uint8_t> newAddress{};
    std::optional<LineChoice> line{};  // as its registers read back at the new address
    std::optional<float> value{};
    std::optional<float> temperature{};
    Outcome outcome = Outcome::Failed;
    std::string cause{};  // why it failed, or what is missing from a commissioned one
    bool operator==(const CommissionRecord&) const = default;
};

// "commissioned", "failed", "collision", "writing".
std::string_view outcomeName(CommissionRecord::Outcome outcome);

// The CSV report's first line, with its line end.
std::string reportHeader();
// One record as a CSV row, or with `json` as one JSON object, with its line end.
std::string reportRow(const CommissionRecord& record, bool json);
// One record in words for the terminal, with its line end.
std::string recordText(const CommissionRecord& record);

// The addresses a report tells were given (its rows' new addresses), or why
// the text is no report this program wrote: a header or a row it does not
// know, naming its line. An empty text is a report of nothing yet. An address
// only being written (a "writing" row that no row of its round followed) is
// not counted as given: the next run asks at it before giving it, and skips it
// where the transmitter took it.
struct ReportReading {
    std::set<std::uint8_t> given;
    std::string error;
};
ReportReading readReport(std::string_view text, bool json);

}  // namespace orvell::cli
