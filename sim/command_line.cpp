/*
 * Turns the program's arguments into one CommandLine, or into a failure with a message to show.
 * parseInto walks the arguments once, storing values as it goes, and then checks what depends on
 * several options together: where the bus is, the gateway options, the PLC and the faults. The
 * small parsers before it each read one kind of value and throw BadArgument on bad text, which
 * parseCommandLine catches. An option with a value has to be known to takesValue, handled in
 * parseInto and described in usage.
 */
#include "sim/command_line.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "modbus/exception_name.h"
#include "sim/settings_text.h"

namespace orvell::sim {

namespace {

// Faults given for an address go to every transmitter there.
void applyFaults(std::vector<Transmitter>& transmitters, std::uint8_t address,
                 std::string_view text) {
    bool found = false;
    for (Transmitter& transmitter : transmitters) {
        if (transmitter.address == address) {
            // Each transmitter at the address parses the text into its own faults, which may
            // already hold those of an earlier --fault for that address.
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
    if (text == "several") {
        return BusyPolicy::Several;
    }
    throw BadArgument("--busy must be close, refuse, replace or several, not '" +
                      std::string(text) + "'");
}

// "BAUD,PARITY", e.g. "19200,even".
LineSettings lineSettings(std::string_view text) {
    const auto parts = items(text);
    if (parts.size() != 2) {
        throw BadArgument("--gateway-line must be BAUD,PARITY, e.g. 19200,even, not '" +
                          std::string(text) + "'");
    }
    // The baud text is turned into a code first and the rate read back from that code, so the
    // gateway's line is limited to rates that have a code, as a transmitter's is.
    return {baudRateOf(baudCode(parts[0])), parityCode(parts[1])};
}

// The exception a gateway answers for an absent device: 10 or 11 (0x0A, 0x0B).
std::uint8_t absentException(std::string_view text) {
    const auto code = number<std::uint8_t>(text, 0, 255, "--absent");
    // The range check before this only makes the text fit a byte; 12 passes it and is refused
    // here, since the gateway answers for an absent device with one of these two exceptions.
    if (code != kGatewayPathUnavailable && code != kGatewayTargetFailed) {
        throw BadArgument(
            "--absent must be 10 (no path) or 11 (the target did not respond), not '" +
            std::string(text) + "'");
    }
    return code;
}

// The functions a PLC's request may have (plc.h), in decimal as given.
constexpr std::array<std::uint8_t, 5> kPlcFunctions{3, 4, 8, 23, 43};
constexpr std::uint8_t kDiagnostics = 8;

// "ADDR:FUNCTION:FIRST:COUNT", e.g. "9:3:0:2": a request of the PLC's.
PlcPoll plcPoll(std::string_view text) {
    std::vector<std::string_view> parts;
    // Starting at 0 only gets the loop going. Each turn cuts off the text up to the next colon,
    // and the turn that finds none takes the rest and ends the loop: 9:3:0:2 gives four parts,
    // 9:3:0 three, and 9:3:0:2: five, the last one empty. Empty text still gives one part.
    for (std::size_t colon = 0; colon != std::string_view::npos;) {
        colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        text = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    }
    if (parts.size() != 4) {
        throw BadArgument("--master must be ADDR:FUNCTION:FIRST:COUNT, e.g. 9:3:0:2");
    }
    PlcPoll poll;
    poll.address =
        number<std::uint8_t>(parts[0], kMinSlaveAddress, kMaxSlaveAddress, "a slave address");
    poll.function = number<std::uint8_t>(parts[1], 1, 0x7F, "the function of --master");
    // The range check before this takes the codes without the exception bit 0x80; this narrows
    // them to the ones in kPlcFunctions. A function added there also has to be named in this
    // message.
    if (std::ranges::find(kPlcFunctions, poll.function) == kPlcFunctions.end()) {
        throw BadArgument("the function of --master must be 3, 4, 8, 23 or 43, not " +
                          std::string(parts[1]));
    }
    poll.first = number<std::uint16_t>(parts[2], 0, 0xFFFF, "the first register of --master");
    // Diagnostics takes a whole 16-bit word, so 9:8:0:65535 is valid. The others are held to 125,
    // the most registers one Modbus read reply carries, at two bytes each 250 bytes of data.
    // Function 43 uses no count but still has to be given one in this range, e.g. 9:43:0:1.
    poll.count = poll.function == kDiagnostics
                     ? number<std::uint16_t>(parts[3], 0, 0xFFFF, "the data of --master")
                     : number<std::uint16_t>(parts[3], 1, 125, "the count of --master");
    return poll;
}

void setEndpoint(CommandLine& line, EndpointSpec::Kind kind, std::string_view path) {
    // A path that is not empty marks the endpoint as given, which is why an empty value is refused
    // below: it would let a second endpoint option through.
    if (!line.bus.endpoint.path.empty()) {
        throw BadArgument("give one --link, --device, --listen or --listen-mbtcp, not two");
    }
    if (path.empty()) {
        throw BadArgument("the value of --link, --device, --listen or --listen-mbtcp is empty");
    }
    // path may view a temporary of the caller, as with --listen-mbtcp, so it is copied here.
    line.bus.endpoint = {kind, std::string(path)};
}

// "PORT" alone listens on the loopback interface; "HOST:PORT" where it says.
std::string modbusTcpListener(std::string_view text) {
    // A text with a colon, an IPv6 address in brackets among them, is passed on as it stands, with
    // no check of its host or port here.
    if (text.find(':') != std::string_view::npos) {
        return std::string(text);
    }
    return "127.0.0.1:" + std::to_string(number<int>(text, 0, 65535, "the port of --listen-mbtcp"));
}

bool queuesRequests(std::string_view text) {
    if (text == "queue") {
        return true;
    }
    if (text == "single") {
        return false;
    }
    throw BadArgument("--requests must be queue or single, not '" + std::string(text) + "'");
}

// Tells parseInto which names are options with a value. The list has to agree with the branches
// there: a name missing here is refused as unknown before its branch is reached, and a name
// without a branch would have its value read and silently dropped. --pace and --strict-line are
// left out because they take none, as are the help and version options, which are looked for
// earlier.
bool takesValue(std::string_view name) {
    for (const std::string_view option :
         {"--link",          "--device",       "--listen",        "--listen-mbtcp",
          "--busy",          "--gateway-line", "--absent",        "--gateway-timeout",
          "--requests",      "--first-reply",  "--slave",         "--fault",
          "--bursts",        "--master",       "--master-period", "--master-timeout",
          "--master-query",  "--tap",          "--control",       "--log",
          "--exit-with-pid", "--seed"}) {
        if (name == option) {
            return true;
        }
    }
    return false;
}

// Fills line in two steps. The loop reads the options in the order given; a repeated option
// replaces its earlier value, except that --slave, --fault and --master add up and a second
// endpoint is an error. What depends on other options is checked after the loop, so the order on
// the command line does not matter for it. An error throws with line partly filled.
void parseInto(CommandLine& line, const std::vector<std::string>& args) {
    // Looked for ahead of everything else, so help is shown even next to an unknown option or
    // without an endpoint. The search compares every argument, also one that stands where a value
    // belongs.
    if (std::find_if(args.begin(), args.end(), [](const std::string& arg) {
            return arg == "--help" || arg == "-h";
        }) != args.end()) {
        line.action = CommandLine::Action::Help;
        return;
    }
    // Help wins when both are given.
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        line.action = CommandLine::Action::Version;
        return;
    }
    // Kept as text until the loop is over, since a --fault may come before the --slave it names.
    // The views point into args, which outlives this call.
    std::vector<std::string_view> faults;
    // The last option given that only a gateway takes, and the PLC.
    std::string_view gatewayOption;
    // The last option given that only a Modbus TCP gateway takes.
    std::string_view modbusTcpOption;
    std::string_view plcOption;
    // Filled by the --master options but handed to the bus only if at least one poll came in.
    PlcPlan plc;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // The two flags are compared whole, so --pace=1 is no match here and ends as an unknown
        // option.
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
        // Equal lengths mean no '=' was in the argument, so the value is the next one. --seed=7
        // has a name of 6 characters in an argument of 8 and keeps 7; --seed= keeps an empty value
        // and does not reach for the next argument.
        if (name.size() == arg.size()) {
            if (i + 1 == args.size()) {
                throw BadArgument(std::string(arg) + " needs a value");
            }
            // Moves i past the value so that the loop does not read it as an option. It is taken
            // whatever it looks like: --log --pace logs to a file named --pace.
            value = args[++i];
        }
        if (name == "--link") {
            setEndpoint(line, EndpointSpec::Kind::Link, value);
        } else if (name == "--device") {
            setEndpoint(line, EndpointSpec::Kind::Device, value);
        } else if (name == "--listen") {
            setEndpoint(line, EndpointSpec::Kind::Listen, value);
        } else if (name == "--listen-mbtcp") {
            setEndpoint(line, EndpointSpec::Kind::ListenModbusTcp, modbusTcpListener(value));
        } else if (name == "--busy") {
            line.bus.busy = busyPolicy(value);
            gatewayOption = name;
            // The other policies fit both kinds of gateway, but several masters at once only the
            // Modbus TCP one, so this value sets the stricter mark as well. The mark includes the
            // value, so that the message says which policy is meant.
            if (line.bus.busy == BusyPolicy::Several) {
                modbusTcpOption = "--busy several";
            }
        } else if (name == "--gateway-timeout") {
            line.bus.gatewayBehaviour.responseTimeout =
                std::chrono::milliseconds{number<int>(value, 1, 60'000, name)};
            modbusTcpOption = name;
        } else if (name == "--requests") {
            line.bus.gatewayBehaviour.queues = queuesRequests(value);
            modbusTcpOption = name;
        } else if (name == "--first-reply") {
            // 0 is allowed here, unlike for the time-out, since it just means no extra wait.
            line.bus.gatewayBehaviour.firstReplyDelay =
                std::chrono::milliseconds{number<int>(value, 0, 60'000, name)};
            modbusTcpOption = name;
        } else if (name == "--gateway-line") {
            line.bus.gatewayLine = lineSettings(value);
            gatewayOption = name;
        } else if (name == "--absent") {
            line.bus.absentException = absentException(value);
            gatewayOption = name;
        } else if (name == "--slave") {
            line.bus.transmitters.push_back(parseTransmitter(value));
        } else if (name == "--fault") {
            faults.push_back(value);
        } else if (name == "--bursts") {
            line.bus.bursts = std::chrono::milliseconds{number<int>(value, 1, 1000, "--bursts")};
        } else if (name == "--master") {
            plc.polls.push_back(plcPoll(value));
        } else if (name == "--master-period") {
            // Sets plcOption, as the two options after it do, while --master does not: without a
            // poll there is no PLC for these to shape, and the check after the loop refuses them.
            plc.period = std::chrono::milliseconds{number<int>(value, 1, 60'000, name)};
            plcOption = name;
        } else if (name == "--master-timeout") {
            plc.timeout = std::chrono::milliseconds{number<int>(value, 1, 60'000, name)};
            plcOption = name;
        } else if (name == "--master-query") {
            plc.queryEvery = number<unsigned>(value, 0, 1000, name);
            plcOption = name;
        } else if (name == "--tap") {
            line.bus.tapPath = value;
        } else if (name == "--control") {
            line.controlPath = value;
        } else if (name == "--log") {
            line.logPath = value;
        } else if (name == "--exit-with-pid") {
            // Zero and negative numbers, which POSIX calls such as kill take to mean process
            // groups, are refused, as is anything beyond an int.
            line.exitWithPid =
                number<long>(value, 1, std::numeric_limits<int>::max(), "--exit-with-pid");
        } else if (name == "--seed") {
            line.bus.seed = number<std::uint32_t>(
                value, 0, std::numeric_limits<std::uint32_t>::max(), "--seed");
        }
    }
    // Help and version have returned by now, so what is left has to say where the bus is. An empty
    // path proves that no endpoint was given, since setEndpoint refuses one. No --slave is asked
    // for: a bus without transmitters passes.
    if (line.bus.endpoint.path.empty()) {
        throw BadArgument(
            "say where the bus is, with --link PATH, --device PATH, --listen HOST:PORT or "
            "--listen-mbtcp [HOST:]PORT");
    }
    const auto kind = line.bus.endpoint.kind;
    // Options for any gateway pass with either listener: --busy close with --listen is fine, with
    // --link it is an error.
    if (!gatewayOption.empty() && kind != EndpointSpec::Kind::Listen &&
        kind != EndpointSpec::Kind::ListenModbusTcp) {
        throw BadArgument(std::string(gatewayOption) +
                          " is for a bus behind a gateway (--listen, --listen-mbtcp)");
    }
    // Narrower than the check before it: --requests single with --listen passes that one and fails
    // here. --busy several with --link already fails there, so its message names just --busy.
    if (!modbusTcpOption.empty() && kind != EndpointSpec::Kind::ListenModbusTcp) {
        throw BadArgument(std::string(modbusTcpOption) +
                          " is for a bus behind a Modbus TCP gateway (--listen-mbtcp)");
    }
    if (!plc.polls.empty()) {
        line.bus.plc = plc;
    } else if (!plcOption.empty()) {
        throw BadArgument(std::string(plcOption) + " is for a PLC on the bus (--master)");
    }
    auto& transmitters = line.bus.transmitters;
    for (const std::string_view fault : faults) {
        // All transmitters are in place now, so a fault reaches each one at its address, also one
        // given after it on the command line. Faults apply in the order given.
        const auto [address, rest] = addressAndRest(fault);
        applyFaults(transmitters, address, rest);
    }
}

}  // namespace

// A bad command line does not throw BadArgument but comes back as Fail with the message in error,
// so the caller has to look at action before it uses the rest, which then holds what was read up
// to the error. Other exceptions pass through.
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

// The text is a raw string, so its line breaks and columns come out as typed, and it ends with a
// line break of its own. Its ranges and defaults are not derived from the code: a change of a
// limit in parseInto or plcPoll, such as the 1 to 1000 of --bursts, has to be made here by hand
// too.
std::string usage() {
    return R"(Usage: orvell-sim (--link PATH | --device PATH | --listen HOST:PORT |
                   --listen-mbtcp [HOST:]PORT) [--slave SPEC]... [OPTION]...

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
  --listen-mbtcp [HOST:]PORT
                       serve the bus as a Modbus TCP gateway does: MBAP
                       requests in, each sent on the gateway's line as an
                       RTU frame (the unit identifier its address), the
                       reply back with the request's transaction identifier;
                       PORT alone listens on 127.0.0.1
  --busy close|refuse|replace|several
                       what the gateway does with a connection that comes
                       while it serves a master: accept and close it at once
                       (close, the default), refuse it (it stops listening
                       while it serves one), serve it and drop the master
                       it served (replace), or serve both (several; Modbus
                       TCP only: their requests share the line)
  --gateway-line BAUD,PARITY
                       the gateway's line, e.g. 19200,even (default: the
                       first slave's baud rate and parity); the master
                       cannot set it, and a slave set otherwise does not
                       hear it
  --absent 10|11       the gateway answers a request to an address that no
                       slave answers with this exception (10: no path, 11:
                       the target did not respond), as soon as the request
                       is in (default: it says nothing)
  --gateway-timeout MS Modbus TCP: how long the gateway waits for a reply on
                       its line before it answers exception 11 itself
                       (default 1000)
  --requests queue|single
                       Modbus TCP: requests that come while one is on the
                       line wait their turn (queue, the default), or are
                       dropped unanswered (single)
  --first-reply MS     Modbus TCP: the reply to a connection's first request
                       goes out MS later than it comes back (default 0)

Transmitters:
  --slave ADDR[:KEY=VALUE,...]
                       a transmitter at slave address ADDR (1 to 247). Keys:
                         pressure=P     base of its primary value
                                        (default 100 + ADDR)
                         temperature=T  compensation temperature (default 25)
                         leak=R         its primary value falls by R a minute
                                        from the bus's start, as on a line
                                        that leaks (default 0)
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
                         wake=MS        its first reply after power-up (the
                                        bus's start, or its connect) starts
                                        MS later than its latency has it
                                        (default 0)
                         ident=VENDOR/PRODUCT/REVISION
                                        answer Read Device Identification
                                        (function 43/14) with these basic
                                        objects (default: exception 1)
                         serverid=HEX   answer Report Server ID (function
                                        17) with these bytes (default:
                                        exception 1)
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
  --bursts MS          hold the bytes toward the master and hand them over
                       every MS milliseconds (1 to 1000), as a USB adapter's
                       latency timer does (16 on common ones): a frame may
                       arrive cut anywhere, two frames together

A PLC on the bus, and a tap:
  --master ADDR:FUNCTION:FIRST:COUNT
                       play a PLC beside the master that reads COUNT registers
                       from FIRST at ADDR with function 3 or 4, e.g. 9:3:0:2;
                       give it once per read. Function 8 sends diagnostics
                       sub-function FIRST with the data word COUNT; 23 reads
                       as 3 does and writes register FIRST at once; 43 asks
                       for the device's identification (FIRST and COUNT
                       unused). The transmitters refuse the last three. Every period it makes its reads
                       in turn, each waiting for the reply or its time-out.
                       Its requests and the replies go to the master too
  --master-period MS   how often a round of the PLC's reads starts (default
                       1000)
  --master-timeout MS  how long it waits for a reply (default 100)
  --master-query N     after every N-th round, the temperature query too
                       (default 0: never)
  --tap PATH           link at PATH a further pseudo-terminal that carries
                       every byte on the bus, both ways, as a third device on
                       the pair hears it; what is written into it never
                       reaches the bus

Running:
  --control FILE       read commands from FILE (- for standard input; a FIFO
                       works, and may be written by one writer after another),
                       one a line, and answer each with one line on standard
                       output, or with an error on standard error:
                         connect ADDR[:KEY=VALUE,...]  connect a transmitter,
                                        set as --slave sets one
                         disconnect ADDR
                                        disconnect the one at ADDR connected
                                        last
                         fault ADDR:FAULT[,FAULT...]   give the transmitters
                                        at ADDR these faults and no others
                         fault ADDR:none               clear their faults
                         line down|up   take a Modbus TCP gateway's line
                                        away (every request is answered
                                        with exception 10) or give it back
  --log FILE           append every frame received (rx), sent (tx) or dropped
                       (drop), and every request of the PLC (plc), to FILE,
                       with the monotonic time in ms; - for standard output
  --exit-with-pid PID  end when process PID ends
  --seed N             seed of the value noise, the latencies and the random
                       bytes (default 1)
  -h, --help           show this text
  --version            show the version

The bus ends on SIGINT, SIGTERM or SIGHUP. The temperature query, which carries no
address, is answered by the transmitter that last heard a Modbus request
addressed to it (before any, by the first --slave).

Example:
  orvell-sim --link /tmp/ports/COM1 --slave 5 --slave 9:pressure=250.5 \
             --fault 9:delay=40 --log -
)";
}

}  // namespace orvell::sim
