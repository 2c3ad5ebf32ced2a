#pragma once

#include <optional>
#include <string_view>

namespace orvell {

// The n of the device path "\\.\COMn", when the path is one (n from 1 up).
std::optional<unsigned> portNumberOf(std::string_view devicePath);

}  // namespace orvell
