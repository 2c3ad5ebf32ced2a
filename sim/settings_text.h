#pragma once

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/transmitter.h"

namespace orvell::sim {

// The settings of the bus and its transmitters as people write them, on the command line and
// in control commands: "5:pressure=250.5,latency=40..80", "9:silent,delay=40".

// Thrown for a setting that cannot be read; says why.
struct BadArgument : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A whole number from `low` to `high`; `what` names it in the error.
template <typename Number>
Number number(std::string_view text, Number low, Number high, std::string_view what) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low ||
        value > high) {
        throw BadArgument(std::string(what) + " must be a number from " + std::to_string(low) +
                          " to " + std::to_string(high) + ", not '" + std::string(text) + "'");
    }
    return value;
}

// "none", "odd" or "even" as a parity code.
std::uint16_t parityCode(std::string_view text);
// A baud rate that transmitters support, as its baud code.
std::uint16_t baudCode(std::string_view text);

// Splits "a,b,c" into its items; an empty text has none.
std::vector<std::string_view> items(std::string_view text);
// "key=value" as its key and value; a bare key has an empty value.
std::pair<std::string_view, std::string_view> keyValue(std::string_view item);
// "ADDR" or "ADDR:REST" as the slave address and the rest.
std::pair<std::uint8_t, std::string_view> addressAndRest(std::string_view text);

// A transmitter: "ADDR[:KEY=VALUE,...]" (pressure, temperature, leak, parity, baud, latency,
// echo, aa, cut, wake, ident, serverid).
Transmitter parseTransmitter(std::string_view text);
// Faults "FAULT[,FAULT...]" (silent, badcrc, noise=N, delay=MS, short=N, exception=CODE, locked,
// stuck), switched on in `faults`.
void parseFaults(std::string_view text, Faults& faults);

}  // namespace orvell::sim
