/*
 * Turns the words after the program name into a checked Arguments, or into a one-line fault or a
 * request for help. parseArguments moves leading options behind the command and hands the words to
 * parse, which applies the options in one pass, then reads the operands, and last lets checkWhole
 * judge how everything fits together. Operands wait for the options because register values depend
 * on --format. Helpers report a fault by throwing BadArgument, which parseArguments catches. Two
 * tables, of commands and of options, decide what is accepted.
 */
#include "cli/arguments/arguments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "cli/arguments/address_list.h"
#include "cli/exchange/line_timing.h"
#include "cli/arguments/number_text.h"
#include "modbus/registers.h"

namespace orvell::cli {

namespace {

// One row per command. The counts bound the operands in checkWhole, and the operand words serve
// both the usage text and the name of a missing operand.
struct CommandName {
    std::string_view name;
    Command command;
    std::size_t fewestOperands;  // the port and the addresses
    std::size_t mostOperands;
    std::string_view operands;  // as the usage names them, one word each
};

// The port and every possible address once, 248 operands in all. It is only an outer bound for the
// open-ended commands; finer limits are checked later.
constexpr std::size_t kAnyNumber = 1 + kHighestSlaveAddress;

// The words in the last column must stand in the order the operands are typed, because operandName
// finds them by position.
constexpr std::array<CommandName, 12> kCommands{{
    {"ports", Command::Ports, 0, 0, ""},
    {"scan", Command::Scan, 1, 1, "PORT"},
    {"read", Command::Read, 2, 2, "PORT ADDR"},
    {"watch", Command::Watch, 2, kAnyNumber, "PORT ADDR..."},
    {"set-address", Command::SetAddress, 3, 3, "PORT OLD NEW"},
    {"set-line", Command::SetLine, 2, 2, "PORT ADDR"},
    {"commission", Command::Commission, 1, 1, "PORT"},
    {"regs", Command::Regs, 3, 4, "PORT ADDR START [COUNT]"},
    {"write-regs", Command::WriteRegs, 4, kAnyNumber, "PORT ADDR START VALUE..."},
    {"listen", Command::Listen, 1, 1, "PORT"},
    {"hold", Command::Hold, 2, 2, "PORT ADDR"},
    {"info", Command::Info, 2, 2, "PORT ADDR"},
}};

// Which commands take an option.
struct OptionRule {
    std::string_view name;
    bool takesValue;
    // The list does not own its elements. They last here because each rule is built in place in a
    // static array; copying rules into another container from a temporary list would leave this
    // dangling.
    std::initializer_list<Command> commands;
};

// A new option needs a row here and a branch in applyOption. --help has no commands listed because
// optionFor lets it through for every command. The MQTT options of watch are not listed; parse
// asks about those separately.
const std::array<OptionRule, 27> kOptions{{
    {"--json",
     false,
     {Command::Ports, Command::Scan, Command::Read, Command::Watch, Command::SetAddress,
      Command::SetLine, Command::Commission, Command::Regs, Command::WriteRegs, Command::Listen,
      Command::Hold, Command::Info}},
    {"--baud",
     true,
     {Command::Scan, Command::Read, Command::Watch, Command::SetAddress, Command::SetLine,
      Command::Commission, Command::Regs, Command::WriteRegs, Command::Listen, Command::Hold,
      Command::Info}},
    {"--parity",
     true,
     {Command::Scan, Command::Read, Command::Watch, Command::SetAddress, Command::SetLine,
      Command::Commission, Command::Regs, Command::WriteRegs, Command::Listen, Command::Hold,
      Command::Info}},
    {"--timeout-ms",
     true,
     {Command::Scan, Command::Read, Command::Watch, Command::SetAddress, Command::SetLine,
      Command::Commission, Command::Regs, Command::WriteRegs, Command::Listen, Command::Hold,
      Command::Info}},
    {"--trace",
     false,
     {Command::Scan, Command::Read, Command::Watch, Command::SetAddress, Command::SetLine,
      Command::Commission, Command::Regs, Command::WriteRegs, Command::Hold, Command::Info}},
    {"--format", true, {Command::Regs, Command::WriteRegs, Command::Listen}},
    {"--input", false, {Command::Regs}},
    {"--multiple", false, {Command::WriteRegs}},
    {"--no-temperature", false, {Command::Read}},
    {"--from", true, {Command::Scan}},
    {"--to", true, {Command::Scan}},
    {"--fast", false, {Command::Scan}},
    {"--sweep", false, {Command::Scan}},
    {"--identify", false, {Command::Scan}},
    {"--period-ms", true, {Command::Watch, Command::Commission, Command::Hold}},
    {"--count", true, {Command::Watch}},
    {"--csv", true, {Command::Watch, Command::Listen}},
    {"--line-baud", true, {Command::SetLine}},
    {"--line-parity", true, {Command::SetLine}},
    {"--addresses", true, {Command::Commission}},
    {"--factory-address", true, {Command::Commission}},
    {"--factory-baud", true, {Command::Commission}},
    {"--factory-parity", true, {Command::Commission}},
    {"--report", true, {Command::Commission, Command::Hold}},
    {"--minutes", true, {Command::Hold}},
    {"--max-drop", true, {Command::Hold}},
    {"--help", false, {}},
}};

constexpr long long kLongestWaitMs = 60'000;
// One day, 86,400,000 ms. The LL keeps the product in long long.
constexpr long long kLongestPeriodMs = 24LL * 3600 * 1000;
// commission asks at the factory address about twice a second.
constexpr std::chrono::milliseconds kFactoryPollPeriod{500};

// Carries a message for the operator from any helper up to parseArguments. It does not derive from
// std::exception, so the catch there takes these faults and lets other exceptions pass.
class BadArgument {
  public:
    explicit BadArgument(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

std::uint8_t slaveAddress(std::string_view text) {
    const std::optional<long long> address =
        parseNumber(text, kLowestSlaveAddress, kHighestSlaveAddress);
    if (address) {
        return static_cast<std::uint8_t>(*address);
    }
    // A second, wider parse only picks the wording: 300 is a number "outside 1..247", while "abc"
    // is "not a number". Text such as "11-30" also gets the hint about --addresses.
    const bool aNumber = parseNumber(text, 0, std::numeric_limits<long long>::max()).has_value();
    throw BadArgument("slave address " + std::string(text) +
                      (aNumber ? " is outside 1..247" : " is not a number from 1 to 247") +
                      (text.find_first_of("-,") != std::string_view::npos
                           ? ": one address here (a list or range goes to --addresses)"
                           : ""));
}

std::uint32_t baudRate(std::string_view text) {
    const std::optional<long long> rate = parseNumber(text, 1, 1'000'000);
    // The range check comes first, so the cast to 32 bits cannot lose anything. The lookup then
    // keeps only supported rates: 9600 passes, 9601 does not.
    if (!rate || !baudCodeOf(static_cast<std::uint32_t>(*rate))) {
        throw BadArgument("unknown baud rate " + std::string(text) +
                          " (1200, 2400, 4800, 9600, 19200, 57600 or 115200)");
    }
    return static_cast<std::uint32_t>(*rate);
}

RegisterFormat registerFormat(std::string_view text) {
    const std::optional<RegisterFormat> format = registerFormatNamed(text);
    if (!format) {
        throw BadArgument("unknown format " + std::string(text) + " (" + registerFormatNames() +
                          ")");
    }
    return *format;
}

// A register number or count as typed: decimal, or hex after 0x. Whether the
// standard allows it is the request's to say (modbus/register_request.h).
long long registerNumber(std::string_view what, std::string_view text) {
    // Far above any 16-bit register number, so that 70000, say, still gets through here and is
    // judged by the request check, which can give the proper reason.
    constexpr long long kTooMany = 1'000'000'000;
    std::optional<long long> number;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        long long value = 0;
        const std::string_view digits = text.substr(2);
        // from_chars does not accept a 0x prefix in base 16, hence the substr above. It also stops
        // quietly at the first foreign character, so "0x1G" is caught only by comparing end with
        // the end of the text.
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (!digits.empty() && error == std::errc{} && end == digits.data() + digits.size() &&
            value <= kTooMany) {
            number = value;
        }
    } else {
        number = parseNumber(text, 0, kTooMany);
    }
    if (!number) {
        throw BadArgument(std::string(what) + " " + std::string(text) +
                          " is no number (decimal, or hex as 0x...)");
    }
    return *number;
}

int parityCode(std::string_view text) {
    const std::optional<int> code = parityCodeOf(text);
    if (!code) {
        throw BadArgument("unknown parity " + std::string(text) + " (none, odd or even)");
    }
    return *code;
}

// The bounds serve both as the check and as the wording of the fault, so the message cannot drift
// from the limits.
long long number(std::string_view option, std::string_view text, long long lowest,
                 long long highest) {
    const std::optional<long long> value = parseNumber(text, lowest, highest);
    if (!value) {
        throw BadArgument(std::string(option) + " wants a number from " + std::to_string(lowest) +
                          " to " + std::to_string(highest) + ", not " + std::string(text));
    }
    return *value;
}

// The reference points into the static table and stays valid for as long as the program runs.
const CommandName& commandNamed(std::string_view name) {
    for (const CommandName& command : kCommands) {
        if (command.name == name) {
            return command;
        }
    }
    throw BadArgument("unknown command " + std::string(name) + " (see orvell-cli --help)");
}

const OptionRule& optionFor(std::string_view name, const CommandName& command) {
    for (const OptionRule& rule : kOptions) {
        if (rule.name != name) {
            continue;
        }
        const bool allowed =
            rule.name == "--help" || std::find(rule.commands.begin(), rule.commands.end(),
                                               command.command) != rule.commands.end();
        // Names are unique in the table, so there is no point in looking further. An option of
        // another command and an unknown one end in the same message.
        if (!allowed) {
            break;
        }
        return rule;
    }
    throw BadArgument(std::string(command.name) + " takes no option " + std::string(name));
}

// hold: a hold lasts from 0.05 minutes (3 s, for a quick check of the set-up) to 2 hours.
constexpr double kShortestHoldMinutes = 0.05;
constexpr double kLongestHoldMinutes = 120;

// A decimal number with an optional fraction ("2", "0.5"), from `lowest` to
// `highest`, which `range` says in words.
double decimal(std::string_view option, std::string_view text, double lowest, double highest,
               std::string_view range) {
    double value = 0;
    // from_chars alone would also take "1e3", "-1", "inf" and "nan", and a NaN would slip past
    // both range comparisons below. Text with two points, such as "1.5.2", passes this test but
    // fails the one on end.
    const bool plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!plain || error != std::errc{} || end != text.data() + text.size() || value < lowest ||
        value > highest) {
        throw BadArgument(std::string(option) + " wants " + std::string(range) + ", not " +
                          std::string(text));
    }
    return value;
}

// Remembers which options were typed, where a default in Arguments would hide the difference: a
// baud rate of 9600 may be the operator's choice or just the initial value.
struct Seen {
    bool baud = false;
    bool parity = false;
    bool addresses = false;
    bool minutes = false;
    bool maxDrop = false;
};

// Stores one option, already found valid for the command by the caller; value is empty for flags.
// Repeating an option overwrites what it set before, so the last one wins.
void applyOption(Arguments& a, Seen& seen, std::string_view name, std::string_view value) {
    // set-line, commission: --baud and --parity are the new settings, --line-* and
    // --factory-* the line's now.
    const bool changesLine = a.command == Command::SetLine || a.command == Command::Commission;
    // For example, "read --baud 19200" changes the line the port is opened with, while "set-line
    // --baud 19200" changes only what the instrument is told to take.
    LineChoice& target = changesLine ? a.newLine : a.line;
    if (name == "--help") {
        a.help = true;
    } else if (name == "--json") {
        a.json = true;
    } else if (name == "--baud") {
        target.baudRate = baudRate(value);
        seen.baud = true;
    } else if (name == "--parity") {
        target.parity = parityCode(value);
        seen.parity = true;
    } else if (name == "--line-baud" || name == "--factory-baud") {
        a.line.baudRate = baudRate(value);
    } else if (name == "--line-parity" || name == "--factory-parity") {
        a.line.parity = parityCode(value);
    } else if (name == "--addresses") {
        AddressList list = parseAddressList(value);
        if (!list.error.empty()) {
            throw BadArgument(list.error);
        }
        a.addresses = std::move(list.addresses);
        seen.addresses = true;
    } else if (name == "--factory-address") {
        a.factoryAddress = slaveAddress(value);
    } else if (name == "--report") {
        a.reportPath = std::string(value);
    } else if (name == "--timeout-ms") {
        a.timeout = std::chrono::milliseconds{number(name, value, 1, kLongestWaitMs)};
    } else if (name == "--from") {
        a.from = slaveAddress(value);
    } else if (name == "--to") {
        a.to = slaveAddress(value);
    } else if (name == "--no-temperature") {
        a.noTemperature = true;
    } else if (name == "--fast") {
        a.fast = true;
    } else if (name == "--sweep") {
        a.sweep = true;
    } else if (name == "--identify") {
        a.identify = true;
    } else if (name == "--period-ms") {
        a.period = std::chrono::milliseconds{number(name, value, 1, kLongestPeriodMs)};
    } else if (name == "--minutes") {
        a.minutes = decimal(name, value, kShortestHoldMinutes, kLongestHoldMinutes,
                            "a number of minutes from 0.05 to 120");
        seen.minutes = true;
    } else if (name == "--max-drop") {
        // Set from each value given, so a later "--max-drop 0.5" also undoes the per cent of an
        // earlier "1%". The sign is cut off before the number is read, and the upper limit becomes
        // 100 instead of 1e9.
        a.maxDropPercent = value.ends_with('%');
        a.maxDrop = decimal(name, a.maxDropPercent ? value.substr(0, value.size() - 1) : value, 0,
                            a.maxDropPercent ? 100 : 1e9,
                            a.maxDropPercent ? "a per cent from 0 to 100%"
                                             : "a drop in the value's unit, or a per cent (1%)");
        seen.maxDrop = true;
    } else if (name == "--count") {
        a.count = number(name, value, 1, 1'000'000'000);
    } else if (name == "--csv") {
        a.csvPath = std::string(value);
    } else if (name == "--trace") {
        a.trace = true;
    } else if (name == "--format") {
        a.format = registerFormat(value);
    } else if (name == "--input") {
        a.table = RegisterTable::Input;
    } else if (name == "--multiple") {
        a.multiple = true;
    }
}

// regs: ADDR START [COUNT]; write-regs: ADDR START VALUE..., each value in
// the format given, taking one register or two.
void readRegisterOperands(Arguments& a, const std::vector<std::string_view>& operands) {
    // Must run after all options are applied, since a.format decides how many registers a value
    // takes.
    if (operands.size() < 3) {
        return;  // the count of operands is said wrong as for every command
    }
    a.addresses.push_back(slaveAddress(operands[1]));
    a.firstRegister = registerNumber("register", operands[2]);
    if (a.command == Command::Regs) {
        // Without COUNT one whole value is read: a format of two registers per value asks for 2.
        a.registerCount = operands.size() > 3 ? registerNumber("count", operands[3])
                                              : static_cast<long long>(registersPerValue(a.format));
        return;
    }
    // Values start at index 3, behind the port, the address and the start register.
    for (std::size_t i = 3; i < operands.size(); ++i) {
        const TypedRegisters typed = registersFromText(operands[i], a.format);
        if (!typed.fault.empty()) {
            throw BadArgument(typed.fault);
        }
        // Registers are appended in the order typed, so the size of a.values counts registers,
        // which can be more than the values typed.
        a.values.insert(a.values.end(), typed.registers.begin(), typed.registers.end());
    }
}

// The operand the usage names at `index`: "ADDR" of "PORT ADDR...".
std::string operandName(const CommandName& command, std::size_t index) {
    std::string_view words = command.operands;
    // Drops one word per step but never the last, so a high index stays on the repeating operand.
    // For write-regs with three operands given, index 3 drops PORT, ADDR and START, leaving
    // "VALUE...", which is reported as "VALUE missing".
    for (std::size_t i = 0; i < index && words.find(' ') != std::string_view::npos; ++i) {
        words.remove_prefix(words.find(' ') + 1);
    }
    std::string word(words.substr(0, words.find(' ')));
    return word.ends_with("...") ? word.substr(0, word.size() - 3) : word;
}

// Checks what no single option or operand can show on its own and throws at the first fault. The
// operand counts must stay first: later checks read a.addresses[0] and [1] and call
// registerRequest, which rely on those operands being there.
void checkWhole(const Arguments& a, const Seen& seen, const CommandName& command,
                const std::vector<std::string_view>& operands) {
    const std::string usage = " (orvell-cli " + std::string(command.name) +
                              (command.operands.empty() ? "" : " ") +
                              std::string(command.operands) + "; see orvell-cli " +
                              std::string(command.name) + " --help)";
    if (operands.size() < command.fewestOperands) {
        throw BadArgument(std::string(command.name) + ": " + operandName(command, operands.size()) +
                          " missing" + usage);
    }
    if (operands.size() > command.mostOperands) {
        // Names the first surplus operand: with at most 2 allowed, that is operands[2].
        throw BadArgument(std::string(command.name) + ": " +
                          std::string(operands[command.mostOperands]) + " is one operand too many" +
                          usage);
    }
    // Compares the defaults as well, so "--from 50" alone is held against the highest address.
    if (a.from > a.to) {
        throw BadArgument("--from " + std::to_string(a.from) + " is above --to " +
                          std::to_string(a.to));
    }
    if (a.sweep && a.fast) {
        throw BadArgument("--sweep scans at the fast pacing already: give --fast or --sweep");
    }
    if (a.sweep && (seen.baud || seen.parity)) {
        throw BadArgument(
            "--sweep tries every baud rate and parity: leave out --baud and --parity");
    }
    if (a.command == Command::Watch && a.json && a.csvPath == "-") {
        throw BadArgument(
            "--csv - and --json both want standard output: give --csv a file, or leave out "
            "--json");
    }
    if (a.command == Command::SetLine && !(seen.baud && seen.parity)) {
        throw BadArgument(
            "set-line needs --baud and --parity, the settings to give the instrument");
    }
    if (a.command == Command::Hold && !(seen.minutes && seen.maxDrop)) {
        throw BadArgument("hold needs --minutes and --max-drop, how long to hold and the drop "
                          "allowed (e.g. --minutes 10 --max-drop 0.5, or --max-drop 1%)");
    }
    if (a.command == Command::Commission && !seen.addresses) {
        throw BadArgument("commission needs --addresses, the addresses to give (e.g. 11-30)");
    }
    // The default factory address counts too: "--addresses 1-20" is refused unless
    // --factory-address names one outside that range.
    if (a.command == Command::Commission &&
        std::find(a.addresses.begin(), a.addresses.end(), a.factoryAddress) != a.addresses.end()) {
        throw BadArgument("the address list holds the factory address " +
                          std::to_string(a.factoryAddress) +
                          ": every new transmitter answers there");
    }
    if (const auto fault = mqttChoiceFault(a.mqtt)) {
        throw BadArgument(*fault);
    }
    // Both entries exist, because set-address requires exactly three operands. Standing before the
    // general duplicate check, this gives the clearer message.
    if (a.command == Command::SetAddress && a.addresses[0] == a.addresses[1]) {
        throw BadArgument("the new address is the old one");
    }
    if (a.command == Command::Regs || a.command == Command::WriteRegs) {
        // Builds the request just to learn whether it is refused; the frame is dropped, and a
        // caller gets it by calling registerRequest again.
        const CheckedRequest request = registerRequest(a);
        if (!request.frame) {
            throw BadArgument(request.refusal);
        }
    }
    if (a.command == Command::Regs) {
        // A trial run: as many zero registers as asked for are put through the format, so a count
        // that does not suit it is reported now and not after the reading. It follows the request
        // check, so a count refused there never becomes a vector size.
        const RegisterTexts shown = registersAsText(
            std::vector<std::uint16_t>(static_cast<std::size_t>(a.registerCount)), a.format);
        if (!shown.fault.empty()) {
            throw BadArgument(shown.fault);
        }
    }
    for (auto it = a.addresses.begin(); it != a.addresses.end(); ++it) {
        // Looks only at the entries before this one; find returns it when there is no earlier
        // equal. In {11, 12, 11} the third entry finds the first and is refused.
        if (std::find(a.addresses.begin(), it, *it) != it) {
            throw BadArgument("address " + std::to_string(*it) +
                              " is given twice: name each instrument once");
        }
    }
}

// Expects the command as the first element, so args must not be empty.
Arguments parse(const std::vector<std::string>& args) {
    const CommandName& command = commandNamed(args.front());
    Arguments a;
    a.command = command.command;
    // Set before the options are read, so that --period-ms can still replace it.
    if (a.command == Command::Commission) {
        a.period = kFactoryPollPeriod;
    }
    Seen seen;
    // These views point into args, which outlives this call; whatever must last longer is copied
    // into a.
    std::vector<std::string_view> operands;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "-h") {
            arg = "--help";
        }
        // Only two dashes make an option. A lone "-" or a "-5" is an operand, so a negative number
        // can reach write-regs as a value.
        if (!arg.starts_with("--")) {
            operands.push_back(arg);
            continue;
        }
        // --option=value is --option value.
        const std::size_t equals = arg.find('=');
        // An empty optional means no "=" at all, whereas "--csv=" attaches an empty value and does
        // not go on to take the next argument.
        const std::optional<std::string_view> attached =
            equals == std::string_view::npos ? std::nullopt : std::optional{arg.substr(equals + 1)};
        const std::string_view name = arg.substr(0, equals);
        const bool mqttOption = a.command == Command::Watch && isMqttOption(name);
        // optionFor throws for an option the command does not take, before any value is consumed.
        const bool takesValue =
            mqttOption ? mqttOptionTakesValue(name) : optionFor(name, command).takesValue;
        std::string_view value;
        if (takesValue) {
            if (attached) {
                value = *attached;
            } else if (i + 1 < args.size()) {
                // The next argument is the value even when it starts with a dash, as in "--csv -".
                // Advancing i keeps the loop from reading it again.
                value = args[++i];
            } else {
                throw BadArgument(std::string(name) + " wants a value");
            }
        } else if (attached) {
            throw BadArgument(std::string(name) + " takes no value");
        }
        if (!mqttOption) {
            applyOption(a, seen, name, value);
        } else if (const auto fault = applyMqttOption(a.mqtt, name, value)) {
            throw BadArgument(*fault);
        }
    }
    // Leaves before the operands are looked at, so "read --help" works without a port or an
    // address.
    if (a.help) {
        return a;
    }
    // commission: a half of the new settings not given stays as the factory's.
    if (a.command == Command::Commission) {
        // Has to wait for the end of the loop, as --factory-baud may come after --baud. With
        // "--factory-baud 19200 --parity even" the new line becomes 19200 and even.
        a.newLine.baudRate = seen.baud ? a.newLine.baudRate : a.line.baudRate;
        a.newLine.parity = seen.parity ? a.newLine.parity : a.line.parity;
    }
    // No operands is no fault yet: ports needs none, and for the other commands checkWhole names
    // the missing one.
    if (!operands.empty()) {
        a.portText = std::string(operands.front());
        const std::optional<PortName> port = parsePortName(operands.front());
        if (!port) {
            throw BadArgument("port " + a.portText +
                              " is none of COMn, a device path (/dev/ttyUSB0, ./com1), "
                              "tcp://HOST:PORT or mbtcp://HOST[:PORT]");
        }
        a.port = *port;
        // For these two, only the second operand is an address; the rest are register numbers, a
        // count or values.
        if (a.command == Command::Regs || a.command == Command::WriteRegs) {
            readRegisterOperands(a, operands);
        } else {
            for (std::size_t i = 1; i < operands.size(); ++i) {
                a.addresses.push_back(slaveAddress(operands[i]));
            }
        }
    }
    checkWhole(a, seen, command, operands);
    return a;
}

// Options may come before the command: "--json ports" is "ports --json".
std::vector<std::string> commandFirst(const std::vector<std::string>& args) {
    std::size_t i = 0;
    while (i < args.size() && args[i].starts_with("--")) {
        const std::string_view name = std::string_view(args[i]).substr(0, args[i].find('='));
        const auto rule = std::find_if(kOptions.begin(), kOptions.end(),
                                       [&](const OptionRule& r) { return r.name == name; });
        // A value in the next argument must be stepped over, or the 9600 of "--baud 9600 read"
        // would be taken for the command. With "--baud=9600" the value is in the same argument and
        // one step is enough.
        const bool valueFollows =
            rule != kOptions.end() && rule->takesValue && args[i].find('=') == std::string::npos;
        i += valueFollows ? 2 : 1;
    }
    // Either the command is in front already or there is none. i can pass the size by one when the
    // last option lacks its value, hence >= and not ==.
    if (i == 0 || i >= args.size()) {
        return args;
    }
    // "--baud 9600 read COM3 11" becomes "read --baud 9600 COM3 11": the options keep their order
    // and stay ahead of the operands.
    std::vector<std::string> ordered{args[i]};
    ordered.insert(ordered.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
    ordered.insert(ordered.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    return ordered;
}

}  // namespace

ParsedArguments parseArguments(const std::vector<std::string>& given) {
    if (given.empty()) {
        return {.error =
                    "a command is missing: orvell-cli COMMAND [OPTIONS], the command one of "
                    "ports, scan, read, watch, set-address, set-line, commission, regs, "
                    "write-regs, listen, hold, info (orvell-cli --help tells everything)"};
    }
    // Help as the very first word is about the whole program, even with a command behind it; "read
    // --help" is about read.
    if (given.front() == "--help" || given.front() == "-h") {
        return {.generalHelp = true};
    }
    const std::vector<std::string> args = commandFirst(given);
    if (args.front() == "--version") {
        return {.version = true};
    }
    try {
        return {.arguments = parse(args)};
    } catch (const BadArgument& bad) {
        // Help asked for anywhere is given, whatever else is wrong.
        if (std::find(args.begin(), args.end(), "-h") == args.end() &&
            std::find(args.begin(), args.end(), "--help") == args.end()) {
            return {.error = bad.text()};
        }
        // What parse had gathered is lost with the exception, so a fresh Arguments carries just
        // the command and the help flag. "scan --bogus --help" thus shows the help of scan, while
        // a misspelt command falls through to the general help.
        for (const CommandName& command : kCommands) {
            if (command.name == args.front()) {
                return {.arguments = Arguments{.command = command.command, .help = true}};
            }
        }
        return {.generalHelp = true};
    }
}

std::chrono::microseconds replyWait(const Arguments& a) {
    if (a.timeout) {
        // Milliseconds convert to microseconds implicitly and without loss.
        return *a.timeout;
    }
    return kInstrumentWait;
}

CheckedRequest registerRequest(const Arguments& a) {
    // Needs at least one address, as front() on an empty vector is undefined. checkWhole meets
    // this by counting the operands before it calls here.
    const long long slave = a.addresses.front();
    if (a.command == Command::Regs) {
        return checkedReadRequest(slave, a.table, a.firstRegister, a.registerCount);
    }
    // Counts registers, not typed values: one value in a two-register format leaves two entries
    // and goes out as Multiple.
    const bool single = a.values.size() == 1 && !a.multiple;
    return checkedWriteRequest(slave, a.firstRegister, a.values,
                               single ? WriteFunction::Single : WriteFunction::Multiple);
}

}  // namespace orvell::cli
