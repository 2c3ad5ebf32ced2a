/*
 * Turns typed text into a slave address by trimming the blanks at both ends, then building the
 * number digit by digit.
 */
#include "pages/operator_input.h"

#include "modbus/registers.h"

namespace orvell {

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
}  // namespace

std::optional<std::uint8_t> parseSlaveAddress(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long run of digits is refused before the int can
        // overflow. 248 stops here; 0012 passes as 12.
        if (value > kHighestSlaveAddress) {
            return std::nullopt;
        }
    }
    if (value < 1) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace orvell
