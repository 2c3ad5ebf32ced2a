#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvell {

// The device path of port COMn, "\\.\COMn": two backslashes, a dot, a
// backslash, then COM and n in decimal.
std::string comPath(int number);

// The n of the device path "\\.\COMn", when the path is one (n from 1 up).
std::optional<unsigned> portNumberOf(std::string_view devicePath);

}  // namespace orvell
