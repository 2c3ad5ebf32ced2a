#include "sim/command_line.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace orvell::sim {

namespace {

// Thrown while parsing; becomes the error of the command line.
struct BadArgument : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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
    const auto code = baudCodeOf(number<int>(text, 0, std::numeric_limits<int>::max(), "baud"));
    if (!code) {
        throw BadArgument("baud must be 1200, 2400, 4800, 9600, 19200, 57600 or 115200, not '" +
                          std::string(text) + "'");
    }
    return *code;
}

// The longest latency or delay a transmitter takes, in ms.
constexpr int kLongestWaitMs = 60'000;

// "MS" or "LEAST..MOST", in milliseconds.
Latency latency(std::string_view text) {
    const auto dots = text.find("..");
    const auto least = number<int>(text.substr(0, dots), 0, kLongestWaitMs, "latency");
    const auto most = dots == std::string_view::npos
                          ? least
                          : number<int>(text.substr(dots + 2), 0, kLongestWaitMs, "latency");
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

// Splits "a,b,c" into its items; an empty text has none.
std::vector<std::string_view> items(std::string_view text) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const auto comma = text.find(',');
        parts.push_back(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return parts;
}

// "key=value" as its key and value; a bare key has an empty value.
std::pair<std::string_view, std::string_view> keyValue(std::string_view item) {
    const auto equals = item.find('=');
    if (equals == std::string_view::npos) {
        return {item, {}};
    }
    return {item.substr(0, equals), item.substr(equals + 1)};
}

// "ADDR" or "ADDR:REST" as the address and the rest.
std::pair<std::uint8_t, std::string_view> addressAndRest(std::string_view text) {
    const auto colon = text.find(':');
    const std::string_view rest =
        colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    return {slaveAddress(text.substr(0, colon)), rest};
}

Transmitter parseSlave(std::string_view text) {
    const auto [address, rest] = addressAndRest(text);
    Transmitter transmitter;
    transmitter.address = address;
    transmitter.basePressure = 100.0F + static_cast<float>(address);
    for (const std::string_view item : items(rest)) {
        const auto [key, value] = keyValue(item);
        if (key == "pressure") {
            transmitter.basePressure = realNumber(value, "pressure");
        } else if (key == "temperature") {
            transmitter.temperature = realNumber(value, "temperature");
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
        } else {
            throw BadArgument("unknown slave setting '" + std::string(key) + "'");
        }
    }
    return transmitter;
}

void parseFaults(std::string_view text, Faults& faults) {
    for (const std::string_view item : items(text)) {
        const auto [key, value] = keyValue(item);
        if (key == "silent") {
            faults.silent = true;
        } else if (key == "badcrc") {
            faults.badCrc = true;
        } else if (key == "noise") {
            faults.noiseBytes = number<std::uint8_t>(value, 1, 255, "noise");
        } else if (key == "delay") {
            faults.delay =
                std::chrono::milliseconds{number<int>(value, 0, kLongestWaitMs, "delay")};
        } else if (key == "short") {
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

// Faults given for an address go to every transmitter there.
void applyFaults(std::vector<Transmitter>& transmitters, std::uint8_t address,
                 std::string_view text) {
    bool found = false;
    for (Transmitter& transmitter : transmitters) {
        if (transmitter.address == address) {
            parseFaults(text, transmitter.faults);
            found = true;
        }
    }
    if (!found) {
        throw BadArgument("--fault names address " + std::to_string(address) +
                          ", which no --slave has");
    }
}

BusyPolicy busyPolicy(std::string_view text) {
    if (text == "close") {
        return BusyPolicy::Close;
    }
    if (text == "refuse") {
        return BusyPolicy::Refuse;
    }
    if (text == "replace") {
        return BusyPolicy::Replace;
    }
    throw BadArgument("--busy must be close, refuse or replace, not '" + std::string(text) + "'");
}

// "BAUD,PARITY", e.g. "19200,even".
LineSettings lineSettings(std::string_view text) {
    const auto parts = items(text);
    if (parts.size() != 2) {
        throw BadArgument("--gateway-line must be BAUD,PARITY, e.g. 19200,even, not '" +
                          std::string(text) + "'");
    }
    return {baudRateOf(baudCode(parts[0])), parityCode(parts[1])};
}

void setEndpoint(CommandLine& line, EndpointSpec::Kind kind, std::string_view path) {
    if (!line.bus.endpoint.path.empty()) {
        throw BadArgument("give one --link, --device or --listen, not two");
    }
    if (path.empty()) {
        throw BadArgument("the value of --link, --device or --listen is empty");
    }
    line.bus.endpoint = {kind, std::string(path)};
}

bool takesValue(std::string_view name) {
    for (const std::string_view option :
         {"--link", "--device", "--listen", "--busy", "--gateway-line", "--slave", "--fault",
          "--log", "--exit-with-pid", "--seed"}) {
        if (name == option) {
            return true;
        }
    }
    return false;
}

void parseInto(CommandLine& line, const std::vector<std::string>& args) {
    if (std::find_if(args.begin(), args.end(), [](const std::string& arg) {
            return arg == "--help" || arg == "-h";
        }) != args.end()) {
        line.action = CommandLine::Action::Help;
        return;
    }
    std::vector<std::string_view> faults;
    // The last option given that only a gateway takes.
    std::string_view gatewayOption;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--pace") {
            line.bus.pace = true;
            continue;
        }
        if (arg == "--strict-line") {
            line.bus.strictLine = true;
            continue;
        }
        // The other options take a value, as the next argument or after '='.
        const auto [name, attached] = keyValue(arg);
        if (!takesValue(name)) {
            throw BadArgument("unknown option '" + std::string(arg) + "'");
        }
        std::string_view value = attached;
        if (name.size() == arg.size()) {
            if (i + 1 == args.size()) {
                throw BadArgument(std::string(arg) + " needs a value");
            }
            value = args[++i];
        }
        if (name == "--link") {
            setEndpoint(line, EndpointSpec::Kind::Link, value);
        } else if (name == "--device") {
            setEndpoint(line, EndpointSpec::Kind::Device, value);
        } else if (name == "--listen") {
            setEndpoint(line, EndpointSpec::Kind::Listen, value);
        } else if (name == "--busy") {
            line.bus.busy = busyPolicy(value);
            gatewayOption = name;
        } else if (name == "--gateway-line") {
            line.bus.gatewayLine = lineSettings(value);
            gatewayOption = name;
        } else if (name == "--slave") {
            line.bus.transmitters.push_back(parseSlave(value));
        } else if (name == "--fault") {
            faults.push_back(value);
        } else if (name == "--log") {
            line.logPath = value;
        } else if (name == "--exit-with-pid") {
            line.exitWithPid =
                number<long>(value, 1, std::numeric_limits<int>::max(), "--exit-with-pid");
        } else if (name == "--seed") {
            line.bus.seed = number<std::uint32_t>(
                value, 0, std::numeric_limits<std::uint32_t>::max(), "--seed");
        }
    }
    if (line.bus.endpoint.path.empty()) {
        throw BadArgument(
            "say where the bus is, with --link PATH, --device PATH or --listen HOST:PORT");
    }
    if (!gatewayOption.empty() && line.bus.endpoint.kind != EndpointSpec::Kind::Listen) {
        throw BadArgument(std::string(gatewayOption) + " is for a bus behind a gateway (--listen)");
    }
    auto& transmitters = line.bus.transmitters;
    for (const std::string_view fault : faults) {
        const auto [address, rest] = addressAndRest(fault);
        applyFaults(transmitters, address, rest);
    }
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    try {
        parseInto(line, args);
    } catch (const BadArgument& error) {
        line.action = CommandLine::Action::Fail;
        line.error = error.what();
    }
    return line;
}

std::string usage() {
    return R"(Usage: orvell-sim (--link PATH | --device PATH | --listen HOST:PORT)
                  [--slave SPEC]... [OPTION]...

Plays a bus of RS-485 pressure transmitters that answer Modbus RTU requests
(functions 0x03 and 0x10) and the compensation temperature query AA 04 0B AA.

Where the bus is:
  --link PATH          open a pseudo-terminal and link its slave side at PATH,
                       e.g. PORTFOLDER/COM1; a symbolic link already there is
                       replaced, and the link is removed when the bus ends
  --device PATH        serve an existing serial device instead; it is set to
                       the first slave's baud rate and parity
  --listen HOST:PORT   serve the bus over TCP, as a serial-to-Ethernet gateway
                       in transparent mode does (RTU frames, CRC included);
                       HOST a name or address, an IPv6 address in brackets;
                       PORT 0 picks a free port. One master at a time
  --busy close|refuse|replace
                       what the gateway does with a connection that comes
                       while it serves a master: accept and close it at once
                       (close, the default), refuse it (it stops listening
                       while it serves one), or serve it and drop the master
                       it served (replace)
  --gateway-line BAUD,PARITY
                       the gateway's line, e.g. 19200,even (default: the
                       first slave's baud rate and parity); the master
                       cannot set it, and a slave set otherwise does not
                       hear it

Transmitters:
  --slave ADDR[:KEY=VALUE,...]
                       a transmitter at slave address ADDR (1 to 247). Keys:
                         pressure=P     base of its primary value
                                        (default 100 + ADDR)
                         temperature=T  compensation temperature (default 25)
                         parity=none|odd|even          (default none)
                         baud=1200|2400|4800|9600|19200|57600|115200
                                                       (default 9600)
                         latency=MS|LEAST..MOST
                                        how long after a request its reply
                                        starts, drawn afresh for each reply
                                        from the seeded random source
                                        (default 0; field devices take 5
                                        to 250)
                         echo=new|old   the address the echo of a change of
                                        its slave address comes from; with
                                        old it moves after the reply
                                        (default new)
                         aa=yes|no      whether it knows the temperature
                                        query; with no it never answers it
                                        (default yes)
                         cut=length|silence
                                        where it ends a frame: where the
                                        request's length says, or at
                                        silence; with silence, bytes that
                                        follow a frame within 3.5
                                        characters join it (default length)
                       Two at one address both answer, and their replies
                       collide on the line into one garbled frame
  --fault ADDR:FAULT[,FAULT...]
                       make the transmitters at ADDR misbehave:
                         silent         hears nothing, answers nothing
                         badcrc         its Modbus replies carry a wrong CRC
                         noise=N        N random bytes before each reply
                         delay=MS       replies MS milliseconds later than
                                        its latency has it
                         short=N        register reads answer with byte count N
                         exception=CODE refuses every Modbus request with CODE
                         locked         refuses every write with exception 4
                         stuck          echoes every write but stores nothing

The line:
  --pace               send reply bytes one character time apart, at the
                       replying transmitter's baud rate (default: at once)
  --strict-line        a transmitter ignores the line while the baud rate or
                       parity the master set differ from its own

Running:
  --log FILE           append every frame received (rx), sent (tx) or dropped
                       (drop) to FILE, with the monotonic time in ms; - for
                       standard output
  --exit-with-pid PID  end when process PID ends
  --seed N             seed of the value noise and the random bytes (default 1)
  -h, --help           show this text

The bus ends on SIGINT, SIGTERM or SIGHUP. The temperature query, which carries no
address, is answered by the transmitter that last heard a Modbus request
addressed to it (before any, by the first --slave).

Example:
  orvell-sim --link /tmp/ports/COM1 --slave 5 --slave 9:pressure=250.5 \
             --fault 9:delay=40 --log -
)";
}

}  // namespace orvell::sim
