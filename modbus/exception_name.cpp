/*
 * Looks an exception code up in a table indexed by the code itself, and formats the number in
 * hexadecimal when the table has no name for it.
 */
#include "modbus/exception_name.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace orvell {

std::string exceptionName(std::uint8_t code) {
    // Codes 0x01 to 0x0B; 0x07 and 0x09 are not in use.
    static constexpr std::array<std::string_view, 12> kNames{
        "",
        "illegal function",
        "illegal data address",
        "illegal data value",
        "server device failure",
        "acknowledge",
        "server device busy",
        "",
        "memory parity error",
        "",
        "gateway path unavailable",
        "gateway target device failed to respond",
    };
    // The range test must come first: code 0x0C would already index past the twelve entries.
    if (code < kNames.size() && !kNames[code].empty()) {
        return std::string(kNames[code]);
    }
    // The text is 14 characters for any code, so it fits with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "exception 0x%02X", code);
    return text;
}

}  // namespace orvell
