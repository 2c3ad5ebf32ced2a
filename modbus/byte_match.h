#pragma once

#include <algorithm>
#include <cstdint>

namespace orvell {

// Whether the bytes at hand satisfy a condition: Yes or No once the bytes it
// looks at have arrived, Open while one of them is still missing. Ordered so
// that "both" is the minimum and "either" the maximum.
enum class Match : std::uint8_t { No, Open, Yes };

constexpr Match both(Match a, Match b) {
    return std::min(a, b);
}
constexpr Match either(Match a, Match b) {
    return std::max(a, b);
}
constexpr Match negate(Match m) {
    return m == Match::Yes ? Match::No : m == Match::No ? Match::Yes : Match::Open;
}

}  // namespace orvell
