/*
 * Holds the help as raw string blocks and joins them into the general text or the text of one
 * command. Shared blocks for the port, line options, common options and exit status are written
 * once, so a change there shows in each text that uses them. The blocks end in a newline, and the
 * joining code adds another where a blank line is wanted. The texts print exactly as typed, so
 * wrapping and column alignment are kept by hand.
 */
#include "cli/help_text.h"

namespace orvell::cli {

namespace {

constexpr const char* kPortHelp =
    R"(PORT is COMn (through the port folder or the automatic numbering, as in the
window), a device path such as /dev/ttyUSB0, or a gateway as tcp://HOST:PORT.
)";

// The text begins right after the opening parenthesis, since a line break there would print as an
// empty line. It can thus continue a command's own option list. Rates and defaults are plain text,
// not taken from kBaudRates, and must be changed here as well when the code's change.
constexpr const char* kLineHelp =
    R"(  --baud B          the line's baud rate: 1200, 2400, 4800, 9600 (default),
                    19200, 57600 or 115200
  --parity P        the line's parity: none (default), odd or even
)";

// Follows kLineHelp wherever it is used, with its descriptions in the same column, so the two read
// as one list.
constexpr const char* kCommonHelp =
    R"(  --timeout-ms N    wait N ms for each reply (default: derived from the line)
  --json            machine-readable output, one JSON object per line
  --help            this text
)";

constexpr const char* kExitHelp =
    R"(Exit status: 0 done, 1 the instrument or bus did not answer as asked,
2 usage or port error.
)";

// Has no option list of its own, and the command opens no line, so commandHelp adds nothing but
// the exit status.
constexpr const char* kPorts = R"(Usage: orvell-cli ports [--json]

The ports the window's port list would offer now (COM1 to COM20 that could be
opened), each with the device or gateway it stands for.
)";

// Ends inside its option list, so the line options must come straight after it without a blank
// line. At the default pacing, the default range of 247 addresses takes 247 times 310 ms, about 77
// seconds, before confirming probes.
constexpr const char* kScan =
    R"(Usage: orvell-cli scan PORT [--baud B] [--parity P] [--from A] [--to B]
                            [--fast | --sweep] [--timeout-ms N] [--json]

Searches the bus for instruments and reports each one found: its address, its
primary value and its parity and baud registers. An address that answered is
probed again to confirm. A reply that arrives garbled (bad CRC, wrong length)
is reported as a warning: two instruments may share that address.

  --from A, --to B  the addresses to probe (default 1 to 247)
  --fast            wait for each reply only as long as the line needs: the
                    request and the longest reply at the baud rate, the
                    3.5-character silences and a margin of 20 ms (default:
                    the window's pacing, one probe every 310 ms)
  --sweep           try every baud rate and parity the instruments support and
                    report each instrument with the settings it answered at;
                    fast pacing
)";

// Ends in prose and not in options, so commandHelp puts a blank line before the shared option
// list.
constexpr const char* kRead =
    R"(Usage: orvell-cli read PORT ADDR [--baud B] [--parity P] [--timeout-ms N] [--json]

Reads the instrument at ADDR (1 to 247): its primary value, its compensation
temperature and its line settings (parity and baud registers).
)";

// Ends in its own options, as kScan does, and is joined to the shared ones in the same way.
constexpr const char* kWatch =
    R"(Usage: orvell-cli watch PORT ADDR... [--period-ms N] [--count N] [--csv FILE|-]
                                [--baud B] [--parity P] [--timeout-ms N] [--json]

Polls the listed instruments every period and prints their primary values
with ISO-8601 time stamps (UTC). A reading that got no reply is left empty.
Stops after --count rounds, or on Ctrl-C (SIGINT) or SIGTERM, with all output
complete.

  --period-ms N     one round every N ms (default 1000)
  --count N         stop after N rounds
  --csv FILE        write the readings as CSV to FILE (- for standard output):
                    a header, then one row per round
)";

// Ends in prose like kRead and needs the same blank line before the options.
constexpr const char* kSetAddress =
    R"(Usage: orvell-cli set-address PORT OLD NEW [--baud B] [--parity P] [--timeout-ms N] [--json]

Gives the instrument at OLD the slave address NEW and reads it back at NEW.
Nothing is written when OLD does not answer or NEW already answers.
)";

// Lists its options in full because --baud and --parity here mean the instrument's new settings,
// while the line in use now has --line-baud and --line-parity. Adding kLineHelp would describe the
// same two options a second time with the other meaning.
constexpr const char* kSetLine =
    R"(Usage: orvell-cli set-line PORT ADDR --baud B --parity P
                              [--line-baud B] [--line-parity P] [--timeout-ms N] [--json]

Gives the instrument at ADDR the baud rate B and parity P, sets the port to
them (a gateway keeps its own line: set it there), and reads them back.

  --baud B, --parity P          the instrument's new settings
  --line-baud B, --line-parity P
                                the line's settings now (default 9600, none)
  --timeout-ms N                wait N ms for each reply
  --json, --help                as for every command
)";

}  // namespace

std::string generalHelp() {
    // The first piece is made a std::string because two string literals held by pointer cannot be
    // added; from there each + appends to a string. The command blocks come one after another with
    // a blank line between them, and the shared options stand once, ahead of them all.
    return std::string(R"(Usage: orvell-cli COMMAND [OPTIONS]

The command-line companion of OrvellModbusConfig: pressure transmitters on a
Modbus RTU / RS-485 bus, for batch commissioning and checks over SSH.

Commands:
  ports                          the ports the window would list
  scan PORT                      search the bus for instruments
  scan PORT --sweep              search at every baud rate and parity
  read PORT ADDR                 primary value, temperature, line settings
  watch PORT ADDR...             poll instruments, print or record CSV
  set-address PORT OLD NEW       give an instrument a new slave address
  set-line PORT ADDR --baud B --parity P
                                 give an instrument a new baud rate and parity

)") + kPortHelp +
           "\nOptions of every command that uses the bus:\n" + kLineHelp + kCommonHelp +
           "\nA progress bar is drawn on standard error when it is a terminal.\n\n" + kPorts +
           "\n" + kScan + "\n" + kRead + "\n" + kWatch + "\n" + kSetAddress + "\n" + kSetLine +
           "\norvell-cli COMMAND --help shows one command.\n\n" + kExitHelp;
}

std::string commandHelp(Command command) {
    // Each case returns by itself. The option blocks come before kPortHelp and the exit status
    // closes the text, so the commands read alike.
    switch (command) {
        case Command::Ports:
            return std::string(kPorts) + "\n" + kExitHelp;
        case Command::Scan:
            // No newline between kScan and kLineHelp: the shared options carry on the list that
            // kScan began.
            return std::string(kScan) + kLineHelp + kCommonHelp + "\n" + kPortHelp + "\n" +
                   kExitHelp;
        case Command::Read:
            return std::string(kRead) + "\n" + kLineHelp + kCommonHelp + "\n" + kPortHelp + "\n" +
                   kExitHelp;
        case Command::Watch:
            return std::string(kWatch) + kLineHelp + kCommonHelp + "\n" + kPortHelp + "\n" +
                   kExitHelp;
        case Command::SetAddress:
            return std::string(kSetAddress) + "\n" + kLineHelp + kCommonHelp + "\n" + kPortHelp +
                   "\n" + kExitHelp;
        case Command::SetLine:
            // The shared option blocks are left out, since kSetLine already covers them.
            return std::string(kSetLine) + "\n" + kPortHelp + "\n" + kExitHelp;
    }
    // Reached only by a value that none of the cases names, which then gets the full text.
    return generalHelp();
}

}  // namespace orvell::cli
