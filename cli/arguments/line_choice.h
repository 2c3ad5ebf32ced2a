#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvell::cli {

// The baud rate and parity of a line; always 8 data bits and one stop bit.
struct LineChoice {
    std::uint32_t baudRate = 9600;
    int parity = 0;  // parity code: 0 none, 1 odd, 2 even
    bool operator==(const LineChoice&) const = default;
};

// "none", "odd" or "even".
std::string_view parityName(int parity);
std::optional<int> parityCodeOf(std::string_view name);
// The baud code of a rate the instruments support.
std::optional<int> baudCodeOf(std::uint32_t baudRate);
// "9600 8N1", "19200 8E1".
std::string lineText(const LineChoice& line);

}  // namespace orvell::cli
