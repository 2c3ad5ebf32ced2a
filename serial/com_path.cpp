/*
 * Builds and parses the device path of a numbered port around one shared prefix, so each direction
 * accepts what the other writes.
 */
#include "serial/com_path.h"

#include <charconv>
#include <system_error>

namespace orvell {

namespace {

constexpr std::string_view kDevicePathPrefix = R"(\\.\COM)";

}  // namespace

std::string comPath(int number) {
    return std::string(kDevicePathPrefix) + std::to_string(number);
}

std::optional<unsigned> portNumberOf(std::string_view devicePath) {
    if (!devicePath.starts_with(kDevicePathPrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = devicePath.substr(kDevicePathPrefix.size());
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Digits must fill the rest: COM12 gives 12, while COM, COM0, COM12x and a number too large
    // for unsigned give nothing.
    if (error != std::errc() || end != digits.data() + digits.size() || number == 0) {
        return std::nullopt;
    }
    return number;
}

}  // namespace orvell
