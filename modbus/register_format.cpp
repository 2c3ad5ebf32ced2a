/*
 * Turns 16-bit registers into text and typed text back into registers, for nine formats of one or
 * two registers. Going out, registersAsText cuts the registers into values and valueText prints
 * each one, joining two words into 32 bits where needed. Coming in, registersFromText picks a
 * parser with the format's range, and split undoes what joined does. Failures come back as a fault
 * text that quotes the input or gives the register count, not as exceptions. No state is kept
 * between calls; the one shared table is that of the names.
 */
#include "modbus/register_format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace orvell {

namespace {

struct Named {
    RegisterFormat format;
    std::string_view name;
};

// Both name lookups and the list of names read this table, and the list keeps its order. A format
// without a row here would get an empty name and could not be chosen by name.
constexpr std::array<Named, 9> kNames{{
    {RegisterFormat::Uint16, "uint16"},
    {RegisterFormat::Int16, "int16"},
    {RegisterFormat::Hex16, "hex"},
    {RegisterFormat::Float32, "float"},
    {RegisterFormat::Uint32, "uint32"},
    {RegisterFormat::Int32, "int32"},
    {RegisterFormat::Float32Swapped, "float-swapped"},
    {RegisterFormat::Uint32Swapped, "uint32-swapped"},
    {RegisterFormat::Int32Swapped, "int32-swapped"},
}};

bool lowWordFirst(RegisterFormat format) {
    return format == RegisterFormat::Float32Swapped || format == RegisterFormat::Uint32Swapped ||
           format == RegisterFormat::Int32Swapped;
}

// Takes the words in line order. For 100.0, whose bits are 0x42C80000, Float32 expects 0x42C8 then
// 0x0000, and Float32Swapped expects 0x0000 then 0x42C8.
std::uint32_t joined(std::uint16_t first, std::uint16_t second, RegisterFormat format) {
    return lowWordFirst(format) ? std::uint32_t{second} << 16 | first
                                : std::uint32_t{first} << 16 | second;
}

std::vector<std::uint16_t> split(std::uint32_t bits, RegisterFormat format) {
    const auto high = static_cast<std::uint16_t>(bits >> 16);
    const auto low = static_cast<std::uint16_t>(bits & 0xFFFFU);
    if (lowWordFirst(format)) {
        return {low, high};
    }
    return {high, low};
}

// The buffer is ample: a 64-bit integer needs at most 20 characters, and a float is written in its
// shortest form that reads back the same. The text does not depend on the locale.
template <class Number>
std::string decimal(Number value) {
    std::array<char, 48> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

std::string hex(std::uint16_t value) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text = "0x";
    // Shifts of 12, 8, 4 and 0 take the digits from the top, so leading zeros stay: 10 becomes
    // 0x000A.
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += kDigits[(value >> shift) & 0xFU];
    }
    return text;
}

// The text of one value held in `words` (one or two registers).
std::string valueText(std::span<const std::uint16_t> words, RegisterFormat format) {
    switch (format) {
        case RegisterFormat::Uint16:
            return decimal(words[0]);
        case RegisterFormat::Int16:
            // The cast reads the same 16 bits as signed: 0xFFFF gives -1.
            return decimal(static_cast<std::int16_t>(words[0]));
        case RegisterFormat::Hex16:
            return hex(words[0]);
        case RegisterFormat::Float32:
        case RegisterFormat::Float32Swapped:
            return decimal(std::bit_cast<float>(joined(words[0], words[1], format)));
        case RegisterFormat::Uint32:
        case RegisterFormat::Uint32Swapped:
            return decimal(joined(words[0], words[1], format));
        case RegisterFormat::Int32:
        case RegisterFormat::Int32Swapped:
            return decimal(static_cast<std::int32_t>(joined(words[0], words[1], format)));
    }
    return {};
}

TypedRegisters refused(std::string_view text, std::string_view why) {
    std::string fault = "\"";
    fault += text;
    fault += "\" ";
    fault += why;
    return {.fault = std::move(fault)};
}

// A whole number from `lowest` to `highest` in `base`, the whole text read.
TypedRegisters integerRegisters(std::string_view text, RegisterFormat format, long long lowest,
                                long long highest, int base = 10) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // A number too long for 64 bits is still read to its last digit, so it passes this test and is
    // reported below as outside the range. "12x" stops early and "+5" does not start, so both are
    // refused here.
    if (text.empty() || stop != end ||
        (error != std::errc{} && error != std::errc::result_out_of_range)) {
        return refused(text, base == 16 ? "is not a hex number" : "is not a whole number");
    }
    if (error == std::errc::result_out_of_range || value < lowest || value > highest) {
        return refused(text, "is outside " + decimal(lowest) + " to " + decimal(highest) + " (" +
                                 std::string(registerFormatName(format)) + ")");
    }
    // The range has been checked, so the cast only drops unused high bits and keeps a negative
    // number's two's complement: -1 as int16 becomes 0xFFFF.
    if (registersPerValue(format) == 1) {
        return {.registers = {static_cast<std::uint16_t>(value)}};
    }
    return {.registers = split(static_cast<std::uint32_t>(value), format)};
}

TypedRegisters hexRegisters(std::string_view text) {
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
    }
    // The minus needs its own test, since the parser takes one and "-0" would pass as 0. The
    // length is counted without the prefix, so "00001" is refused though its value fits.
    if (digits.size() > 4 || digits.starts_with('-')) {
        return refused(text, "is not a hex number of 1 to 4 digits");
    }
    TypedRegisters typed = integerRegisters(digits, RegisterFormat::Hex16, 0, 0xFFFF, 16);
    // Refuses again with the text as typed, since the inner fault quotes only the digits after the
    // prefix. A bare "0x" ends here, having no digits left.
    return typed.fault.empty() ? typed : refused(text, "is not a hex number of 1 to 4 digits");
}

TypedRegisters floatRegisters(std::string_view text, RegisterFormat format) {
    float value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || stop != end ||
        (error != std::errc{} && error != std::errc::result_out_of_range)) {
        return refused(text, "is not a number");
    }
    if (error == std::errc::result_out_of_range) {
        return refused(text, "is beyond the float range");
    }
    // The parser accepts "inf" and "nan" as numbers without an error, so they have to be caught
    // separately.
    if (!std::isfinite(value)) {
        return refused(text, "is not a finite number");
    }
    return {.registers = split(std::bit_cast<std::uint32_t>(value), format)};
}

}  // namespace

std::string_view registerFormatName(RegisterFormat format) {
    for (const Named& named : kNames) {
        if (named.format == format) {
            return named.name;
        }
    }
    return {};
}

std::optional<RegisterFormat> registerFormatNamed(std::string_view name) {
    for (const Named& named : kNames) {
        if (named.name == name) {
            return named.format;
        }
    }
    return std::nullopt;
}

std::string registerFormatNames() {
    std::string names;
    for (const Named& named : kNames) {
        names += names.empty() ? "" : ", ";
        names += named.name;
    }
    return names;
}

std::size_t registersPerValue(RegisterFormat format) {
    switch (format) {
        case RegisterFormat::Uint16:
        case RegisterFormat::Int16:
        case RegisterFormat::Hex16:
            return 1;
        // Stands for the six 32-bit formats. A new one-register format has to be listed above, or
        // it would be read in pairs.
        default:
            return 2;
    }
}

RegisterTexts registersAsText(std::span<const std::uint16_t> registers, RegisterFormat format) {
    const std::size_t width = registersPerValue(format);
    // With a width of 1 the remainder is 0, so only two-register formats can fail here. No
    // registers at all gives no texts and no fault.
    if (registers.size() % width != 0) {
        return {.fault = decimal(registers.size()) +
                         (registers.size() == 1 ? " register: " : " registers: ") +
                         std::string(registerFormatName(format)) + " takes two for each value"};
    }
    RegisterTexts shown;
    for (std::size_t at = 0; at < registers.size(); at += width) {
        shown.texts.push_back(valueText(registers.subspan(at, width), format));
    }
    return shown;
}

TypedRegisters registersFromText(std::string_view text, RegisterFormat format) {
    switch (format) {
        case RegisterFormat::Uint16:
            return integerRegisters(text, format, 0, 0xFFFF);
        case RegisterFormat::Int16:
            return integerRegisters(text, format, std::numeric_limits<std::int16_t>::min(),
                                    std::numeric_limits<std::int16_t>::max());
        case RegisterFormat::Hex16:
            return hexRegisters(text);
        case RegisterFormat::Float32:
        case RegisterFormat::Float32Swapped:
            return floatRegisters(text, format);
        case RegisterFormat::Uint32:
        case RegisterFormat::Uint32Swapped:
            return integerRegisters(text, format, 0, std::numeric_limits<std::uint32_t>::max());
        case RegisterFormat::Int32:
        case RegisterFormat::Int32Swapped:
            return integerRegisters(text, format, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
    }
    return {};
}

}  // namespace orvell
