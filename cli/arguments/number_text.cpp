/*
 * Turns a whole text into a number within the caller's bounds, or into nothing.
 */
#include "cli/arguments/number_text.h"

#include <charconv>

namespace orvell::cli {

std::optional<long long> parseNumber(std::string_view text, long long lowest, long long highest) {
    // from_chars takes a leading minus, so "-5" has to be stopped here.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12a" stops at the "a", short of the end, and is refused.
    if (error != std::errc{} || end != text.data() + text.size() || value < lowest ||
        value > highest) {
        return std::nullopt;
    }
    return value;
}

}  // namespace orvell::cli
