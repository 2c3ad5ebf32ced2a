#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orvell::cli {

// Bytes as they went on the line: "05 03 00 00 00 02 C5 8F".
std::string hexBytes(std::span<const std::uint8_t> bytes);

}  // namespace orvell::cli
