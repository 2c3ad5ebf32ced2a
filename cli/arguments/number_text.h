#pragma once

#include <optional>
#include <string_view>

namespace orvell::cli {

// A decimal number from `lowest` to `highest`, digits only, or nothing.
std::optional<long long> parseNumber(std::string_view text, long long lowest, long long highest);

}  // namespace orvell::cli
