/*
 * Turns a line of text into a ControlCommand and then applies such a command to a running bus.
 * Parsing has no access to the bus, so a malformed line is refused with BadArgument before
 * anything there changes. Whether a transmitter sits at the address is learnt only in carryOut,
 * from what the bus returns. The address travels in transmitter.address, which the two line
 * commands leave at its default.
 */
#include "sim/control_command.h"

#include "sim/settings_text.h"

namespace orvell::sim {

namespace {

// The command word and what follows it, blanks around either left out.
std::pair<std::string_view, std::string_view> wordAndRest(std::string_view line) {
    // The carriage return counts as a blank, so a line that ended in CR LF still parses: "line
    // up\r" gives "line" and "up".
    constexpr std::string_view kBlanks = " \t\r";
    const auto begin = line.find_first_not_of(kBlanks);
    // A blank line gives an empty word, which matches no command and is refused as unknown.
    if (begin == std::string_view::npos) {
        return {};
    }
    line = line.substr(begin, line.find_last_not_of(kBlanks) - begin + 1);
    const auto blank = line.find_first_of(kBlanks);
    if (blank == std::string_view::npos) {
        return {line, {}};
    }
    // The line no longer ends in a blank, so something other than a blank must follow this one and
    // the search below cannot fail.
    const std::string_view rest = line.substr(blank);
    return {line.substr(0, blank), rest.substr(rest.find_first_not_of(kBlanks))};
}

}  // namespace

ControlCommand parseControlCommand(std::string_view line) {
    const auto [word, rest] = wordAndRest(line);
    ControlCommand command;
    if (word == "connect") {
        command.kind = ControlCommand::Kind::Connect;
        command.transmitter = parseTransmitter(rest);
        return command;
    }
    if (word == "disconnect") {
        command.kind = ControlCommand::Kind::Disconnect;
        const auto [address, settings] = addressAndRest(rest);
        // The colon is looked for separately, because empty settings alone would not tell "9:"
        // from "9".
        if (!settings.empty() || rest.find(':') != std::string_view::npos) {
            throw BadArgument("disconnect takes an address alone, not '" + std::string(rest) + "'");
        }
        command.transmitter.address = address;
        return command;
    }
    if (word == "fault") {
        command.kind = ControlCommand::Kind::SetFaults;
        const auto [address, faults] = addressAndRest(rest);
        if (faults.empty()) {
            throw BadArgument("fault needs ADDR:FAULT[,FAULT...] or ADDR:none, not '" +
                              std::string(rest) + "'");
        }
        command.transmitter.address = address;
        // For "none" the faults keep their defaults, and handing those to the bus is what clears
        // the earlier ones.
        if (faults != "none") {
            parseFaults(faults, command.faults);
        }
        command.faultsText = faults;
        return command;
    }
    if (word == "line" && (rest == "down" || rest == "up")) {
        command.kind =
            rest == "down" ? ControlCommand::Kind::LineDown : ControlCommand::Kind::LineUp;
        return command;
    }
    if (word == "line") {
        throw BadArgument("line takes down or up, not '" + std::string(rest) + "'");
    }
    throw BadArgument("unknown command '" + std::string(word) +
                      "'; connect, disconnect, fault or line");
}

std::string carryOut(const ControlCommand& command, SimBus& bus) {
    const std::uint8_t address = command.transmitter.address;
    switch (command.kind) {
        case ControlCommand::Kind::Connect:
            bus.connect(command.transmitter);
            return "connected " + std::to_string(address);
        case ControlCommand::Kind::Disconnect:
            if (!bus.disconnect(address)) {
                throw BadArgument("disconnect: no transmitter at " + std::to_string(address));
            }
            return "disconnected " + std::to_string(address);
        case ControlCommand::Kind::SetFaults:
            if (!bus.setFaults(address, command.faults)) {
                throw BadArgument("fault: no transmitter at " + std::to_string(address));
            }
            return "faults of " + std::to_string(address) + ": " + command.faultsText;
        case ControlCommand::Kind::LineDown:
            bus.setLineAvailable(false);
            return "line down";
        case ControlCommand::Kind::LineUp:
            bus.setLineAvailable(true);
            return "line up";
    }
    // Reached only if kind holds a value outside the enumeration, since each case above returns or
    // throws.
    return {};
}

}  // namespace orvell::sim
