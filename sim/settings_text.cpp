/*
 * Turns the text of settings into values, and throws BadArgument with the offending setting named
 * when it cannot. parseTransmitter() and parseFaults() split their text with items() and
 * keyValue(), then pass each value to the small reader for its key. The split pieces are views
 * into the caller's text, which must outlive them; what ends up in a transmitter or a fault set is
 * converted from them.
 */
#include "sim/settings_text.h"

#include <algorithm>
#include <limits>

namespace orvell::sim {

namespace {

// The whole text must be used up: "12.5x" parses as far as the x, and is refused because the end
// is not reached. from_chars reads a point as the decimal sign whatever the locale.
float realNumber(std::string_view text, std::string_view what) {
    float value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        throw BadArgument(std::string(what) + " must be a number, not '" + std::string(text) + "'");
    }
    return value;
}

std::uint8_t slaveAddress(std::string_view text) {
    return number<std::uint8_t>(text, kMinSlaveAddress, kMaxSlaveAddress, "a slave address");
}

// The longest latency or delay a transmitter takes, in ms.
constexpr int kLongestWaitMs = 60'000;

// "MS" or "LEAST..MOST", in milliseconds.
Latency latency(std::string_view text) {
    const auto dots = text.find("..");
    // Without dots the position is npos, so substr takes the whole text: "40" gives 40 for both
    // ends, "40..80" gives 40 and 80. "40.." is refused, as its second number is empty.
    const auto least = number<int>(text.substr(0, dots), 0, kLongestWaitMs, "latency");
    const auto most = dots == std::string_view::npos
                          ? least
                          : number<int>(text.substr(dots + 2), 0, kLongestWaitMs, "latency");
    // Equal ends are allowed and mean a fixed latency.
    if (most < least) {
        throw BadArgument("latency " + std::string(text) + " ends before it begins");
    }
    return {std::chrono::milliseconds{least}, std::chrono::milliseconds{most}};
}

AddressEcho addressEcho(std::string_view text) {
    if (text == "new") {
        return AddressEcho::FromNewAddress;
    }
    if (text == "old") {
        return AddressEcho::FromOldAddress;
    }
    throw BadArgument("echo must be new or old, not '" + std::string(text) + "'");
}

bool yesOrNo(std::string_view text, std::string_view what) {
    if (text == "yes") {
        return true;
    }
    if (text == "no") {
        return false;
    }
    throw BadArgument(std::string(what) + " must be yes or no, not '" + std::string(text) + "'");
}

FrameCutting frameCutting(std::string_view text) {
    if (text == "length") {
        return FrameCutting::ByLengthAndSilence;
    }
    if (text == "silence") {
        return FrameCutting::BySilenceAlone;
    }
    throw BadArgument("cut must be length or silence, not '" + std::string(text) + "'");
}

// "VENDOR/PRODUCT/REVISION", each of them 1 to 64 characters.
Identification identification(std::string_view text) {
    Identification objects;
    std::size_t filled = 0;
    // Each turn moves one part from the text into the next object, and stops when no slash is left
    // or the objects are full. "A/B" leaves with too few filled, while "A/B/C/D" fills all three
    // and leaves "D" in the text; the check after the loop refuses both.
    for (std::size_t slash = 0; slash != std::string_view::npos && filled < objects.size();) {
        slash = text.find('/');
        objects[filled++] = text.substr(0, slash);
        text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
    }
    // Catches an empty part as well, such as the middle one of "A//C".
    const bool sized = std::ranges::all_of(objects, [](const std::string& object) {
        return !object.empty() && object.size() <= kLongestObjectText;
    });
    if (filled != objects.size() || !text.empty() || !sized) {
        throw BadArgument("ident must be VENDOR/PRODUCT/REVISION, each 1 to " +
                          std::to_string(kLongestObjectText) + " characters");
    }
    return objects;
}

// Hexadecimal digits, two a byte: 1 to 64 bytes.
Bytes hexBytes(std::string_view text, std::string_view what) {
    Bytes bytes;
    // An even length is required before the loop, which takes two characters at a time and would
    // otherwise read past the end.
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kLongestServerId) {
        throw BadArgument(std::string(what) + " must be 1 to " + std::to_string(kLongestServerId) +
                          " bytes in hexadecimal, two digits a byte, not '" + std::string(text) +
                          "'");
    }
    for (std::size_t at = 0; at < text.size(); at += 2) {
        std::uint8_t byte = 0;
        const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + 2, byte, 16);
        // from_chars stops without an error at the first character that is no digit, so "4G" would
        // pass as 4 if the end were not compared. "0F" gives 15.
        if (error != std::errc{} || end != text.data() + at + 2) {
            throw BadArgument(std::string(what) + " must be hexadecimal, not '" +
                              std::string(text) + "'");
        }
        bytes.push_back(byte);
    }
    return bytes;
}

}  // namespace

std::uint16_t parityCode(std::string_view text) {
    if (text == "none") {
        return kParityNone;
    }
    if (text == "odd") {
        return kParityOdd;
    }
    if (text == "even") {
        return kParityEven;
    }
    throw BadArgument("parity must be none, odd or even, not '" + std::string(text) + "'");
}

std::uint16_t baudCode(std::string_view text) {
    // The range is wide on purpose: a whole number that is no supported rate, such as 1000, gets
    // the message below, which lists the rates.
    const auto code = baudCodeOf(number<int>(text, 0, std::numeric_limits<int>::max(), "baud"));
    if (!code) {
        throw BadArgument("baud must be 1200, 2400, 4800, 9600, 19200, 57600 or 115200, not '" +
                          std::string(text) + "'");
    }
    return *code;
}

// A comma at the end adds no item, but two in a row give an empty one: "a,,b" has three items. The
// parsers below refuse an empty item as an unknown key.
std::vector<std::string_view> items(std::string_view text) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const auto comma = text.find(',');
        parts.push_back(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return parts;
}

std::pair<std::string_view, std::string_view> keyValue(std::string_view item) {
    // Only the first equals sign splits, so a value may hold others.
    const auto equals = item.find('=');
    if (equals == std::string_view::npos) {
        return {item, {}};
    }
    return {item.substr(0, equals), item.substr(equals + 1)};
}

std::pair<std::uint8_t, std::string_view> addressAndRest(std::string_view text) {
    // Only the first colon splits. Without one, substr takes the whole text as the address and the
    // rest is empty, which leaves a transmitter with its defaults.
    const auto colon = text.find(':');
    const std::string_view rest =
        colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    return {slaveAddress(text.substr(0, colon)), rest};
}

Transmitter parseTransmitter(std::string_view text) {
    const auto [address, rest] = addressAndRest(text);
    Transmitter transmitter;
    transmitter.address = address;
    // Gives each address a pressure of its own, 105 for address 5. It is set before the items are
    // read so that a pressure among them replaces it.
    transmitter.basePressure = 100.0F + static_cast<float>(address);
    // Items apply in order, so a key given twice keeps its last value. The split at commas comes
    // first, so no value can contain one.
    for (const std::string_view item : items(rest)) {
        const auto [key, value] = keyValue(item);
        if (key == "pressure") {
            transmitter.basePressure = realNumber(value, "pressure");
        } else if (key == "temperature") {
            transmitter.temperature = realNumber(value, "temperature");
        } else if (key == "leak") {
            transmitter.leakPerMinute = realNumber(value, "leak");
        } else if (key == "parity") {
            transmitter.parityCode = parityCode(value);
        } else if (key == "baud") {
            transmitter.baudCode = baudCode(value);
        } else if (key == "latency") {
            transmitter.latency = latency(value);
        } else if (key == "echo") {
            transmitter.addressEcho = addressEcho(value);
        } else if (key == "aa") {
            transmitter.knowsTemperatureQuery = yesOrNo(value, "aa");
        } else if (key == "cut") {
            transmitter.cutting = frameCutting(value);
        } else if (key == "ident") {
            transmitter.identification = identification(value);
        } else if (key == "serverid") {
            transmitter.serverId = hexBytes(value, "serverid");
        } else if (key == "wake") {
            transmitter.wakeDelay =
                std::chrono::milliseconds{number<int>(value, 0, kLongestWaitMs, "wake")};
        } else {
            // An unknown key is an error, so that a mistyped setting does not pass unnoticed.
            throw BadArgument("unknown slave setting '" + std::string(key) + "'");
        }
    }
    return transmitter;
}

// Changes only the faults named and leaves the others as the caller had them. Each is stored as it
// is read, so when a later item throws, the earlier ones are already switched on.
void parseFaults(std::string_view text, Faults& faults) {
    for (const std::string_view item : items(text)) {
        const auto [key, value] = keyValue(item);
        // The faults that are plain switches need only their key; their value is not looked at.
        if (key == "silent") {
            faults.silent = true;
        } else if (key == "badcrc") {
            faults.badCrc = true;
        } else if (key == "noise") {
            // from_chars reports a number too big for the byte, so 256 is refused and does not
            // wrap to 0.
            faults.noiseBytes = number<std::uint8_t>(value, 1, 255, "noise");
        } else if (key == "delay") {
            faults.delay =
                std::chrono::milliseconds{number<int>(value, 0, kLongestWaitMs, "delay")};
        } else if (key == "short") {
            // Unlike noise and exception, 0 is accepted here, as a byte count can be zero.
            faults.shortByteCount = number<std::uint8_t>(value, 0, 255, "short");
        } else if (key == "exception") {
            faults.exceptionCode = number<std::uint8_t>(value, 1, 255, "exception");
        } else if (key == "locked") {
            faults.locked = true;
        } else if (key == "stuck") {
            faults.stuck = true;
        } else {
            throw BadArgument("unknown fault '" + std::string(key) + "'");
        }
    }
}

}  // namespace orvell::sim
