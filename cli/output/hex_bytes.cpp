/*
 * Builds the hex text of a byte sequence, three characters per byte less the leading space, and
 * gives an empty string for no bytes.
 */
#include "cli/output/hex_bytes.h"

#include <string_view>

namespace orvell::cli {

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xFU];
    }
    return text;
}

}  // namespace orvell::cli
