#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

// How register values are shown and typed: a value in one register as an
// unsigned, signed or hexadecimal number, or in two registers as a 32-bit
// float, unsigned or signed integer, the high word first or (swapped) the low
// word first. Each word goes on the line high byte first either way.
enum class RegisterFormat : std::uint8_t {
    Uint16,
    Int16,
    Hex16,
    Float32,
    Uint32,
    Int32,
    Float32Swapped,
    Uint32Swapped,
    Int32Swapped,
};

// The name a technician types: uint16, int16, hex, float, uint32, int32,
// float-swapped, uint32-swapped, int32-swapped.
std::string_view registerFormatName(RegisterFormat format);
std::optional<RegisterFormat> registerFormatNamed(std::string_view name);
// Every name, comma-separated, for help and for an unknown name.
std::string registerFormatNames();

// 1 or 2.
std::size_t registersPerValue(RegisterFormat format);

// Registers as texts, one for each value: "16968", "-1", "0x42C8", "100",
// "1.234" (a float in the fewest digits that read back to it; "nan" and "inf"
// as they come). A 32-bit format refuses an odd count of registers.
struct RegisterTexts {
    std::vector<std::string> texts{};
    std::string fault{};  // one line naming the fault; no texts then
};
RegisterTexts registersAsText(std::span<const std::uint16_t> registers, RegisterFormat format);

// One typed value as the registers that hold it: decimal digits with an
// optional minus for the integers, 1 to 4 hex digits with an optional 0x for
// hex, a decimal number (exponent allowed) for a float, which is rounded to
// the nearest float. Refused: text that is no such number, a number outside
// the format's range, a float that is not finite or beyond the float range.
struct TypedRegisters {
    std::vector<std::uint16_t> registers{};
    std::string fault{};  // one line naming the fault; no registers then
};
TypedRegisters registersFromText(std::string_view text, RegisterFormat format);

}  // namespace orvell
