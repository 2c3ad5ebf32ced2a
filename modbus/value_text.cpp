/*
 * Formats a float in fixed notation with std::to_chars.
 */
#include "modbus/value_text.h"

#include <array>
#include <charconv>

namespace orvell {

std::string threeDecimals(float value) {
    // The largest float has 39 digits; with sign, point and three decimals that is 44 characters,
    // so it fits.
    std::array<char, 64> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), double{value},
                                            std::chars_format::fixed, 3);
    return error == std::errc{} ? std::string(text.data(), end) : std::string();
}

}  // namespace orvell
