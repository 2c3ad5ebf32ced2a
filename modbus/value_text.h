#pragma once

#include <string>

namespace orvell {

// A measured value as the tool shows it: "%.3f", always with a decimal point,
// whatever locale the program runs in.
std::string threeDecimals(float value);

}  // namespace orvell
