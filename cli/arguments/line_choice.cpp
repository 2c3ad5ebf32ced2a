/*
 * Converts line settings between the words people use and numeric codes. A code is simply a
 * position in a table, so reordering a table changes what its codes mean.
 */
#include "cli/arguments/line_choice.h"

#include <algorithm>
#include <array>

#include "modbus/line_codes.h"

namespace orvell::cli {

namespace {

constexpr std::array<std::string_view, kParityCodes> kParityNames{"none", "odd", "even"};
// Must keep the order of kParityNames, since one parity code indexes both.
constexpr std::array<char, kParityCodes> kParityLetters{'N', 'O', 'E'};

}  // namespace

std::string_view parityName(int parity) {
    // at() throws std::out_of_range for an unknown code; a negative one becomes a huge index and
    // is caught the same way.
    return kParityNames.at(static_cast<std::size_t>(parity));
}

std::optional<int> parityCodeOf(std::string_view name) {
    const auto found = std::find(kParityNames.begin(), kParityNames.end(), name);
    if (found == kParityNames.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - kParityNames.begin());
}

std::optional<int> baudCodeOf(std::uint32_t baudRate) {
    const auto found = std::find(kBaudRates.begin(), kBaudRates.end(), baudRate);
    if (found == kBaudRates.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - kBaudRates.begin());
}

std::string lineText(const LineChoice& line) {
    // With 19200 and parity 2 this gives "19200 8E1".
    return std::to_string(line.baudRate) + " 8" +
           kParityLetters.at(static_cast<std::size_t>(line.parity)) + "1";
}

}  // namespace orvell::cli
