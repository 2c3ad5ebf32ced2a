/*
 * Turns the command line into a ParsedArguments holding a command's arguments, a request for help
 * or version, or an error text. parseArguments handles the general options and hands the rest to
 * parse, which looks up the command in kCommands, checks each option against kOptions, stores it
 * through applyOption, then reads the port and addresses and ends with checkWhole for rules that
 * span several arguments. The helpers report bad input by throwing BadArgument, which
 * parseArguments catches. replyWait stands apart: it picks the reply wait from arguments already
 * parsed.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "cli/line_timing.h"
#include "cli/number_text.h"
#include "modbus/registers.h"

namespace orvell::cli {

namespace {

struct CommandName {
    std::string_view name;
    Command command;
    std::size_t fewestOperands;  // the port and the addresses
    std::size_t mostOperands;
};

// The port plus one operand for each address up to the highest; since checkWhole refuses
// duplicates, more could not be valid.
constexpr std::size_t kAnyNumber = 1 + kHighestSlaveAddress;

constexpr std::array<CommandName, 6> kCommands{{
    {"ports", Command::Ports, 0, 0},
    {"scan", Command::Scan, 1, 1},
    {"read", Command::Read, 2, 2},
    {"watch", Command::Watch, 2, kAnyNumber},
    {"set-address", Command::SetAddress, 3, 3},
    {"set-line", Command::SetLine, 2, 2},
}};

// Which commands take an option.
struct OptionRule {
    std::string_view name;
    bool takesValue;
    // Empty for --help, which optionFor accepts for each command without looking here.
    std::initializer_list<Command> commands;
};

const std::array<OptionRule, 16> kOptions{{
    {"--json",
     false,
     {Command::Ports, Command::Scan, Command::Read, Command::Watch, Command::SetAddress,
      Command::SetLine}},
    {"--baud",
     true,
     {Command::Scan, Command::Read, Command::Watch, Command::SetAddress, Command::SetLine}},
    {"--parity",
     true,
     {Command::Scan, Command::Read, Command::Watch, Command::SetAddress, Command::SetLine}},
    {"--timeout-ms",
     true,
     {Command::Scan, Command::Read, Command::Watch, Command::SetAddress, Command::SetLine}},
    {"--trace",
     false,
     {Command::Scan, Command::Read, Command::Watch, Command::SetAddress, Command::SetLine}},
    {"--no-temperature", false, {Command::Read}},
    {"--from", true, {Command::Scan}},
    {"--to", true, {Command::Scan}},
    {"--fast", false, {Command::Scan}},
    {"--sweep", false, {Command::Scan}},
    {"--period-ms", true, {Command::Watch}},
    {"--count", true, {Command::Watch}},
    {"--csv", true, {Command::Watch}},
    {"--line-baud", true, {Command::SetLine}},
    {"--line-parity", true, {Command::SetLine}},
    {"--help", false, {}},
}};

constexpr long long kLongestWaitMs = 60'000;
constexpr long long kLongestPeriodMs = 24LL * 3600 * 1000;

// Carries the message for the user from any depth of the parsing to parseArguments, the one place
// that catches it.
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
    if (!address) {
        throw BadArgument("slave address " + std::string(text) + " is outside 1..247");
    }
    return static_cast<std::uint8_t>(*address);
}

std::uint32_t baudRate(std::string_view text) {
    const std::optional<long long> rate = parseNumber(text, 1, 1'000'000);
    // Two steps: the bound keeps the value within 32 bits for the cast, then baudCodeOf decides
    // whether the rate is a supported one. 5000 passes the first and fails the second.
    if (!rate || !baudCodeOf(static_cast<std::uint32_t>(*rate))) {
        throw BadArgument("unknown baud rate " + std::string(text) +
                          " (1200, 2400, 4800, 9600, 19200, 57600 or 115200)");
    }
    return static_cast<std::uint32_t>(*rate);
}

int parityCode(std::string_view text) {
    const std::optional<int> code = parityCodeOf(text);
    if (!code) {
        throw BadArgument("unknown parity " + std::string(text) + " (none, odd or even)");
    }
    return *code;
}

long long number(std::string_view option, std::string_view text, long long lowest,
                 long long highest) {
    const std::optional<long long> value = parseNumber(text, lowest, highest);
    if (!value) {
        throw BadArgument(std::string(option) + " wants a number from " + std::to_string(lowest) +
                          " to " + std::to_string(highest) + ", not " + std::string(text));
    }
    return *value;
}

// The reference points into kCommands, so it stays valid for the whole run.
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
        if (!allowed) {
            // A known option that this command does not take ends in the same error as an unknown
            // one.
            break;
        }
        return rule;
    }
    throw BadArgument(std::string(command.name) + " takes no option " + std::string(name));
}

// Notes that --baud and --parity were given, for checkWhole, which requires both for set-line and
// refuses either with --sweep.
struct Seen {
    bool baud = false;
    bool parity = false;
};

// Stores one option that optionFor has accepted; value is empty for an option that takes none. An
// option given twice keeps its last value. A name added to kOptions needs a branch here too, or it
// is accepted and has no effect.
void applyOption(Arguments& a, Seen& seen, std::string_view name, std::string_view value) {
    // set-line: --baud and --parity are the new settings, --line-* the line's now.
    LineChoice& target = a.command == Command::SetLine ? a.newLine : a.line;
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
    } else if (name == "--line-baud") {
        a.line.baudRate = baudRate(value);
    } else if (name == "--line-parity") {
        a.line.parity = parityCode(value);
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
    } else if (name == "--period-ms") {
        a.period = std::chrono::milliseconds{number(name, value, 1, kLongestPeriodMs)};
    } else if (name == "--count") {
        a.count = number(name, value, 1, 1'000'000'000);
    } else if (name == "--csv") {
        a.csvPath = std::string(value);
    } else if (name == "--trace") {
        a.trace = true;
    }
}

// Checks the rules that need the complete command line, so it runs after the last operand is read.
// The operand count comes first because the set-address check below indexes two addresses: its
// three operands are the port, the old address and the new one.
void checkWhole(const Arguments& a, const Seen& seen, const CommandName& command,
                const std::vector<std::string_view>& operands) {
    if (operands.size() < command.fewestOperands || operands.size() > command.mostOperands) {
        throw BadArgument(std::string(command.name) +
                          ": wrong number of operands (see orvell-cli " +
                          std::string(command.name) + " --help)");
    }
    // When only one bound was given, this compares it with the default of the other.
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
    if (a.command == Command::SetLine && !(seen.baud && seen.parity)) {
        throw BadArgument(
            "set-line needs --baud and --parity, the settings to give the instrument");
    }
    if (a.command == Command::SetAddress && a.addresses[0] == a.addresses[1]) {
        throw BadArgument("the new address is the old one");
    }
    for (auto it = a.addresses.begin(); it != a.addresses.end(); ++it) {
        // Searches only the addresses before this one; find returns it when there is no match.
        // With 3, 5, 3 the last 3 finds the first and is refused.
        if (std::find(a.addresses.begin(), it, *it) != it) {
            throw BadArgument("address " + std::to_string(*it) +
                              " is given twice: name each instrument once");
        }
    }
}

// Needs at least the command name in args, which parseArguments ensures. The operands are views
// into args, gathered first and read only after the loop, when it is known whether help was asked
// for.
Arguments parse(const std::vector<std::string>& args) {
    const CommandName& command = commandNamed(args.front());
    Arguments a;
    a.command = command.command;
    Seen seen;
    std::vector<std::string_view> operands;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "-h") {
            arg = "--help";
        }
        // A single dash does not make an option: apart from -h, such an argument is taken as an
        // operand.
        if (!arg.starts_with("--")) {
            operands.push_back(arg);
            continue;
        }
        // --option=value is --option value.
        const std::size_t equals = arg.find('=');
        const std::optional<std::string_view> attached =
            equals == std::string_view::npos ? std::nullopt : std::optional{arg.substr(equals + 1)};
        // --baud=9600 splits into --baud and 9600; without an equals sign substr takes the whole
        // argument. --csv= attaches an empty value, which still counts as one.
        const std::string_view name = arg.substr(0, equals);
        const OptionRule& rule = optionFor(name, command);
        std::string_view value;
        if (rule.takesValue) {
            if (attached) {
                value = *attached;
            } else if (i + 1 < args.size()) {
                // Steps past the value, so that the loop does not read it again as an operand.
                value = args[++i];
            } else {
                throw BadArgument(std::string(name) + " wants a value");
            }
        } else if (attached) {
            throw BadArgument(std::string(name) + " takes no value");
        }
        applyOption(a, seen, name, value);
    }
    // Leaves before the operands are looked at, so that scan --help works without a port.
    if (a.help) {
        return a;
    }
    if (!operands.empty()) {
        a.portText = std::string(operands.front());
        const std::optional<PortName> port = parsePortName(operands.front());
        if (!port) {
            throw BadArgument("port " + a.portText +
                              " is none of COMn, a device path or tcp://HOST:PORT");
        }
        a.port = *port;
        for (std::size_t i = 1; i < operands.size(); ++i) {
            a.addresses.push_back(slaveAddress(operands[i]));
        }
    }
    checkWhole(a, seen, command, operands);
    return a;
}

}  // namespace

// Only the first argument can ask for the version or directly for general help; after a known
// command, --help is about that command.
ParsedArguments parseArguments(const std::vector<std::string>& args) {
    if (args.empty() || args.front() == "--help" || args.front() == "-h") {
        return {.generalHelp = true};
    }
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
        // scan --bogus --help gives the help of scan; bogus --help matches no command and falls
        // through to the general help.
        for (const CommandName& command : kCommands) {
            if (command.name == args.front()) {
                return {.arguments = Arguments{.command = command.command, .help = true}};
            }
        }
        return {.generalHelp = true};
    }
}

// A given --timeout-ms takes precedence over kInstrumentWait. Milliseconds convert to microseconds
// without loss, 200 to 200'000.
std::chrono::microseconds replyWait(const Arguments& a) {
    if (a.timeout) {
        return *a.timeout;
    }
    return kInstrumentWait;
}

}  // namespace orvell::cli
