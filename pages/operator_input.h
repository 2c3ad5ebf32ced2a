#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvell {

// A slave address typed or chosen by the operator: the text, blanks around it
// allowed, is a decimal number from 1 to 247 (the addresses a search probes)
// and nothing else. Anything else (empty, not a number, 0, 248 or more, a
// sign) is no address.
std::optional<std::uint8_t> parseSlaveAddress(std::string_view text);

}  // namespace orvell
