/*
 * Holds the command-line help as fixed texts and joins them on request, either all of them or
 * those for one command. The blocks on ports, line options, common options, formats and exit
 * statuses are written once and shared, so an edit there shows in every help that includes them. A
 * command whose own text gives an option another meaning or default goes without the shared block.
 * Every block ends with a line break and the joins count on it: a "\n" added between two blocks
 * makes a blank line.
 */
#include "cli/output/help_text.h"

namespace orvell::cli {

namespace {

// Explains the PORT argument for every command that takes one. The spelling decides what is meant:
// COM1 is looked up by number, while ./com1 is a path from the working folder. The limits of a
// Modbus TCP gateway are told here once, so the texts of read and listen need not repeat them. In
// this and the other raw strings the text starts right after the opening bracket, and a closing
// bracket directly followed by a double quote would end it early.
constexpr const char* kPortHelp =
    R"(PORT is COMn (through the port folder or the automatic numbering, as in the
window; a COMn of the automatic numbering is said with its device), a device
path such as /dev/ttyUSB0 or ./com1 (from the working folder), or a gateway:
tcp://HOST:PORT in transparent mode (the RTU bytes pass as they are), or
mbtcp://HOST[:PORT] speaking Modbus TCP (port 502 unless named; the slave
address is the unit identifier). Through a Modbus TCP gateway the temperature
query cannot pass (read leaves the temperature empty, with a warning), listen
cannot hear the bus, and requests go one at a time, each reply matched to its
request by its transaction identifier.
)";

// Describes --baud and --parity as the settings the line has now. It must not be added to a
// command where the same options mean settings to be given to an instrument, as with set-line and
// commission. It starts with an indented option, so it can carry on a command's own option table
// without a heading.
constexpr const char* kLineHelp =
    R"(  --baud B          the line's baud rate: 1200, 2400, 4800, 9600 (default),
                    19200, 57600 or 115200
  --parity P        the line's parity: none (default), odd or even
)";

// The options shared by commands that ask an instrument and wait for its reply. The default of 300
// ms stated here does not hold for listen, which has its own of 1000, so listen goes without this
// block. For scan the text refers to the command's own section, where --timeout-ms sets the short
// wait of --fast. The names listed under --trace are those FrameTrace gives to frames, and the two
// should change together.
constexpr const char* kCommonHelp =
    R"(  --timeout-ms N    wait N ms for each reply (default 300, as long as an
                    instrument may take; scan: see there)
  --json            machine-readable output, one JSON object per line
  --trace           each frame sent and heard, one line on standard error:
                    the time since the start in ms, sent or heard, the bytes
                    in hex, and what the tool made of them: good, bad CRC,
                    garbled, exception and its name, late (the reply to an
                    earlier request that had timed out), not the reply
                    (listen shows every frame as it is)
  -h, --help        this text (anywhere on the line)
An option's value may follow it (--baud 19200) or be attached (--baud=19200).
)";

// The exit statuses are what scripts depend on, so a changed meaning must be changed here too.
// They are sorted by who has to act: 1 is about the instrument or the bus, 2 about usage, port or
// output, 3 a refusal to write because of what the bus holds. 130 follows the shell's custom of
// 128 plus the signal's number, 2 for Ctrl-C; the text gives it for the other stop signals as
// well.
constexpr const char* kExitHelp =
    R"(Exit status, the same for every command:
  0    done; for watch without --count and for listen, stopped as well
  1    the instrument or the bus did not answer as asked: no reply within the
       wait, a refusal (the Modbus exception is named), a bad CRC, a garbled
       or colliding reply, a reply from another address, a change not
       confirmed on reading back; scan: no instrument found; watch: an
       address that never answered; commission: a transmitter not
       commissioned
  2    a usage error; a port that cannot be opened (missing, busy, no
       permission, a bad port folder entry, a gateway that refuses, cannot be
       reached or whose host is unknown), or that keeps no such baud rate; a
       line lost during the command; output that cannot be written (a full
       disk, a reader that went away: what was written before is kept); two
       instruments answering at a new address after its write (set-address,
       commission)
  3    what the bus holds forbids it: set-address to an address that
       already answers
  130  stopped (Ctrl-C, SIGTERM, SIGHUP; on Windows Ctrl+C, Ctrl+Break, the
       console closed) before done: no write goes out after the stop, a write
       already sent is finished and read back, what was written is complete
Every failure is one line on standard error that names its cause; warnings,
each said once, go there too.
)";

// The only command text without a PORT argument: it lists ports and talks to no instrument, so
// neither the line options nor the common ones apply. Its one option, --json, is therefore named
// in the usage line.
constexpr const char* kPorts = R"(Usage: orvell-cli ports [--json]

The ports the window's port list would offer now (COM1 to COM20 that could be
opened), each with the device or gateway it stands for.
)";

// The figure of 14.7 ms can be worked out: at 9600 8N1 a character is 10 bits, or about 1.04 ms,
// so 3.5 characters of silence and one more take 4.7 ms, and 10 ms are added. Over 247 addresses
// that is under 4 s, against about 77 s at one probe every 310 ms. Confirming at the full wait
// takes extra time for each address that answered. If the pacing changes, the numbers in this text
// must follow.
constexpr const char* kScan =
    R"(Usage: orvell-cli scan PORT [--baud B] [--parity P] [--from A] [--to B]
                            [--fast | --sweep] [--identify] [--timeout-ms N]
                            [--json]

Searches the bus for instruments and reports each one as it is found (a line,
or with --json an object, each): its address, its primary value and its parity
and baud registers; then a summary (with --json one object that lists them all
again). An address that answered is probed again at the full wait (300 ms, or
the window's 310 ms) to confirm, and that probe hears the whole wait after its
reply. A second reply from the address, or a reply that arrives garbled (bad
CRC, wrong length) at the full wait as well, is reported as a warning: two
instruments may share that address. A gateway's exception 10 or 11 (nobody
answered through it) is nobody there. Where standard error is no terminal, a
progress line goes there every 5 s. A scan stopped (Ctrl-C) says in its
summary which line settings and addresses it covered and which it did not, and
exits with 130.

  --from A, --to B  the addresses to probe (default 1 to 247)
  --fast            probe each address with a short wait: the 3.5-character
                    silence, one character and 10 ms (14.7 ms at 9600 8N1;
                    --timeout-ms sets it), then go on (default: the window's
                    pacing, one probe every 310 ms). A reply that comes later
                    is heard during a later probe and credited to its sender,
                    and anything garbled or unexplained heard meanwhile has
                    every address whose probe it may answer probed again at
                    the full wait, so that a slow instrument is not missed;
                    the summary names the instruments that answered slowly
  --sweep           try every baud rate and parity the instruments support and
                    report each instrument with the settings it answered at;
                    the fast pacing (so not together with --fast)
  --identify        ask each instrument found who it is (read device
                    identification: vendor, product code, revision; where it
                    refuses that, report server ID: its bytes in hex); the
                    answer joins its line and its JSON object ("identity"). A
                    device that refuses both is listed all the same
)";

// The two ways of asking are tried in the order given, so a device that knows only the second
// still answers, after a refusal or a wait for the first. Functions are written here in decimal; a
// trace shows them in hex, where 43/14 is 2B 0E and 17 is 11.
constexpr const char* kInfo =
    R"(Usage: orvell-cli info PORT ADDR [--baud B] [--parity P] [--timeout-ms N] [--json]

Asks the device at ADDR (1 to 247) who it is: read device identification
(function 43/14, the basic objects: vendor, product code, revision, asked again
while the device says more follows), and where it refuses or does not answer
that, report server ID (function 17: the bytes it carries, in hex). A device
that gives neither is a failure that names both causes (exit status 1).
)";

// The temperature comes last and its failure is only a warning, so an instrument that does not
// know the query still gives a complete reading otherwise. The cost is one wait, 300 ms by
// default, which --no-temperature saves.
constexpr const char* kRead =
    R"(Usage: orvell-cli read PORT ADDR [--baud B] [--parity P] [--timeout-ms N]
                              [--no-temperature] [--json]

Reads the instrument at ADDR (1 to 247): its primary value, its line settings
(parity and baud registers) and, last, its compensation temperature. The
temperature query (AA 04 0B AA) is sent once the line has been quiet; an
instrument that does not know it stays silent, which costs one wait and is
said as a warning, not a failure.

  --no-temperature  leave the temperature query out
)";

// Describes two outputs that can run side by side, the CSV and the MQTT messages. Topics are built
// from prefix, bus and address: with the defaults, address 5 on /dev/ttyUSB0 is published on
// orvell/dev_ttyUSB0/5, and its state on the same topic with /status added. With the default
// period, three missed polls mean that an instrument is called offline after about 3 s. The
// password is taken from a file or the environment and has no option of its own, so it does not
// show in the process list.
constexpr const char* kWatch =
    R"(Usage: orvell-cli watch PORT ADDR... [--period-ms N] [--count N] [--csv FILE|-]
                                [--baud B] [--parity P] [--timeout-ms N] [--json]
                                [--mqtt URL [--mqtt-* ...]]

Polls the listed instruments (each named once) every period and prints their
primary values with ISO-8601 time stamps (UTC). A reading that got no reply is
left empty; a reply that is not silence (a refusal, a bad CRC) is said once as
a warning. A lost line (adapter pulled out, gateway closed) is said on
standard error, the port is opened again every period until it is back (said
too), and the rounds in between are left empty. At the end, the number of
missing readings goes to standard error. Stops after --count rounds, or on
Ctrl-C (SIGINT) or SIGTERM, with all output complete.

  --period-ms N     one round every N ms (default 1000)
  --count N         stop after N rounds
  --csv FILE        write the readings as CSV to FILE (- for standard output):
                    a header, then one row per round

Into an MQTT broker (beside or instead of the CSV), each poll one JSON message
on PREFIX/BUS/ADDRESS: time, address, pressure (and temperature), or for a
failed poll its cause and no value. PREFIX/BUS/status is "online" while the
watch runs and "offline" after it (the broker's last will when it dies);
PREFIX/BUS/ADDRESS/status "offline" after three missed polls, "online" at the
next reply; both retained. While the broker is away, polling goes on and the
readings wait in memory, in order, to go out once it is back; at the end the
watch waits --mqtt-drain seconds for them, and exits with status 2 naming the
readings never delivered.

  --mqtt URL                mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT] (8883)
  --mqtt-prefix P           the topics' first levels (default orvell)
  --mqtt-bus NAME           the bus's level (default: the port as given, made
                            topic-safe: /dev/ttyUSB0 is dev_ttyUSB0)
  --mqtt-qos 0|1|2          delivery (default 1)
  --mqtt-queue N            readings held while the broker is away; past N the
                            oldest go, counted (default: an hour of readings)
  --mqtt-drain S            seconds to wait for the broker at the end (default 10)
  --mqtt-user NAME          log in as NAME; the password is the first line of
  --mqtt-password-file F    F, or the environment variable ORVELL_MQTT_PASSWORD
  --mqtt-cafile F           mqtts: the CA certificate (default: the system's)
  --mqtt-cert F --mqtt-key F  mqtts: a client certificate and its key
  --mqtt-temperature        read each instrument's temperature too and publish it
  --mqtt-discovery homeassistant
                            publish Home Assistant's discovery configs (retained)
  --mqtt-unit U             the pressure's unit in them (default kPa)
  --mqtt-discovery-remove   remove those configs of ADDR... and end, polling nothing
)";

// The order told here protects the bus: NEW is proved silent and OLD proved to be a single
// instrument before anything is written, since two devices at one address can no longer be
// addressed apart. The two reads at NEW take two full waits, 600 ms by default, even when all is
// well. A missing echo does not count as failure by itself, because the device may already have
// moved; the read-back decides.
constexpr const char* kSetAddress =
    R"(Usage: orvell-cli set-address PORT OLD NEW [--baud B] [--parity P] [--timeout-ms N] [--json]

Gives the instrument at OLD the slave address NEW and reads it back at NEW.
Nothing is written when anything answers at NEW, when OLD does not answer, or
when two or more instruments answer at OLD. NEW is free when two reads of its
primary value, one right after the other, each heard for the whole wait (300
ms, or --timeout-ms), hear nothing but silence or a gateway's exception 10 or
11. OLD is read once, heard the same way: a second reply, or bytes that make
no frame, is two instruments there. A reply that began before its request is
the late reply to the one before, never a second instrument. The write's echo
may come from OLD (most devices answer, then move) or from NEW; either is
taken. The registers are read back at NEW, heard for the whole wait: a second
answer there is said as two instruments now answering at NEW (exit status 2).
An echo that does not come is judged by the read-back: the change may have
taken.
)";

// Here --baud and --parity are the new settings, and the present ones are --line-baud and
// --line-parity. That is the reverse of kLineHelp, so this text lists its options in full and the
// shared blocks stay out of its help.
constexpr const char* kSetLine =
    R"(Usage: orvell-cli set-line PORT ADDR --baud B --parity P
                              [--line-baud B] [--line-parity P] [--timeout-ms N] [--json]

Gives the instrument at ADDR the baud rate B and parity P, sets the port to
them, reads the port's settings back from the port itself, and reads the
instrument's registers back at them. Through a gateway, which holds its own
line, the change is echoed but not read back: the output says so, and that
the gateway's serial port must be set to B P before the instrument answers
again.

  --baud B, --parity P          the instrument's new settings
  --line-baud B, --line-parity P
                                the line's settings now (default 9600, none)
  --timeout-ms N                wait N ms for each reply (default 300)
  --json, --trace, -h, --help   as for every command
)";

// Shared by regs, write-regs and listen. The word order matters for the formats of two registers:
// the words 1 and 0 are 65536 as uint32, with the high word first, but 1 as uint32-swapped. The
// block starts with an option line, so it can follow directly on an option table.
constexpr const char* kFormatHelp =
    R"(  --format F        how values are shown and typed: uint16 (default), int16,
                    hex (one register each), float, uint32, int32 (two
                    registers each, the high word first), float-swapped,
                    uint32-swapped, int32-swapped (the low word first)
)";

// COUNT counts registers, not values, so 4 registers as float show two values. The limit of 125
// comes from the Modbus frame: 125 registers are 250 bytes, and with address, function, byte count
// and CRC the reply is 255 bytes long, within the 256 an RTU frame may have.
constexpr const char* kRegs =
    R"(Usage: orvell-cli regs PORT ADDR START [COUNT] [--input] [--format F]
                              [--baud B] [--parity P] [--timeout-ms N] [--trace] [--json]

Reads COUNT registers from register START of the device at ADDR (1 to 247),
any device on the bus: holding registers (function 3), or input registers
(function 4) with --input. START is 0 to 65535, decimal or hex (0x0100);
COUNT is 1 to 125, the registers of one value by default. Each value is shown
on a line of its own with the registers that hold it. A refusal names the
Modbus exception.

  --input           read input registers (function 4)
)";

// The limit is 123 and not 125 because a write request carries more beside the data: 246 bytes of
// values and 9 of address, function, start, count, byte count and CRC make 255. The number of
// values decides between function 6 and 16, except that --multiple forces 16, which the pressure
// transmitters need even for one register.
constexpr const char* kWriteRegs =
    R"(Usage: orvell-cli write-regs PORT ADDR START VALUE... [--multiple] [--format F]
                              [--baud B] [--parity P] [--timeout-ms N] [--trace] [--json]

Writes the values into the holding registers of the device at ADDR from
register START, and reads them back: done when the device echoes the write
and the registers read back hold what was written. One register goes by
function 6 (write single register), more by function 16 (write multiple
registers), up to 123 registers. Each VALUE is typed in the format (--format)
and fills one register or two.

The pressure transmitters take writes by function 16 only: write one register
of theirs with --multiple. Their address and line settings are changed with
set-address and set-line, which read them back where they then answer.

  --multiple        write by function 16 even a single register
)";

// Lists --baud, --parity, --timeout-ms and --json itself, since here the time-out is how long
// another master's request may stay unanswered, with a default of 1000 ms. When the CSV goes to
// standard output the summary moves to standard error, which keeps the CSV readable by a program.
constexpr const char* kListen =
    R"(Usage: orvell-cli listen PORT [--baud B] [--parity P] [--csv FILE|-]
                              [--timeout-ms N] [--format F] [--json]

Listens to a bus that another master drives (a PLC, the window, another
tool) and never sends a byte. Every frame is decoded as it passes: requests
and their replies paired (function, address, registers, values, reply
time), exceptions by name, frames whose CRC fails, bytes that make no frame,
requests that got no reply, and the window's temperature query (AA 04 0B AA)
and its reply. One line per event; on Ctrl-C (SIGINT) or SIGTERM a summary
per device: requests, replies, time-outs, errors (exceptions, bad CRCs,
garbled replies), and the reply time's median and worst. Through a gateway
it listens to the gateway's line. A lost line is said and opened again every
second until it is back.

  --csv FILE        write the events as CSV to FILE (- for standard output,
                    which then carries the CSV alone; the summary goes to
                    standard error)
  --timeout-ms N    a request with no reply after N ms has timed out
                    (default 1000; the next request ends the wait sooner)
  --baud B, --parity P
                    the line's settings, as for every command
  --json            one JSON object per event, and the summary as one
)";

// The drop is judged from the first and last readings, while the rate comes from a line through
// all of them, so the two need not agree exactly. With 1% and a start value of 200, the drop
// allowed is 2. In a test of 100 polls, 10 unanswered are still accepted and 11 leave it unjudged.
// The text ends with its own exit statuses, in which 2 also stands for a test that was not judged.
constexpr const char* kHold =
    R"(Usage: orvell-cli hold PORT ADDR --minutes M --max-drop D [--report FILE|-]
                            [--period-ms N] [--baud B] [--parity P] [--timeout-ms N]
                            [--json]

A pressure-hold test: with the line held at pressure, polls the instrument at
ADDR every period for M minutes and judges whether its value dropped by more
than D from its first reading to its last. On a terminal a progress line shows
the time left, the start value, the drop so far and the rate a minute. At the
end: the verdict, the start and end values, the drop and the drop allowed, the
rate a minute (of the straight line that fits the readings best) and how many
polls went unanswered. More than a tenth of the polls unanswered, or none
answered, and the test is not judged. Ctrl-C (SIGINT) or SIGTERM stops it
early, which the result says: then it has failed if the value has already
dropped too far, and is not judged otherwise.

  --minutes M       how long to hold: 0.05 (3 s) to 120 minutes, decimals allowed
  --max-drop D      the drop allowed, in the value's own unit (0.5), or in
                    per cent of the start value (1%)
  --report FILE     every reading as CSV (the columns of watch: time, then the
                    value; empty where unanswered) into FILE, - for standard
                    output
  --period-ms N     poll every N ms (default 1000)
Exit status 0 when the test passed, 1 when it failed, 2 when it was not judged
or could not run (a usage error, a port that cannot be opened, a report that
cannot be written).
)";

// The steps are numbered because their order matters: the address is changed before the line
// settings, and the next transmitter is asked for only once the factory address is silent. A list
// such as 11,13,20-29 gives 1 + 1 + 10 = 12 addresses. Two waits of 300 ms are 600, so by this
// text the default period of 500 ms is stretched to 600. The report is also the memory of a run:
// started again with it, the tool passes over the addresses it holds.
constexpr const char* kCommission =
    R"(Usage: orvell-cli commission PORT --addresses LIST [--baud B] [--parity P]
                   [--factory-address A] [--factory-baud B] [--factory-parity P]
                   [--report FILE|-] [--period-ms N] [--timeout-ms N] [--trace] [--json]

Commissions new transmitters one after another: each leaves the factory at one
address and line settings, and gets the next address of LIST (and --baud and
--parity, if given). Connect one transmitter at a time, when asked:
  1. It takes the next address of LIST that is neither in the report nor
     answered on the bus (at the new settings and at the factory's, two reads
     of the primary value each, each heard for the whole wait); an address
     in use is skipped, and said.
  2. It asks for the next transmitter, and reads the primary value at the
     factory address every --period-ms (no sooner than two waits apart, so
     that a reply up to a wait late comes before the next request) until one
     answers, and reads it again at once. Each read hears its whole wait: a
     garbled reply, or a second reply to one read (two transmitters answering
     at different delays), means two are connected; a reply that began before
     its request is the late reply to the read before. Then it writes nothing,
     records the collision, and goes on once all but one are disconnected.
  3. At once it changes the address (the echo taken from the old address or
     the new; an echo that does not come is judged by the read-back), reads
     it back for the whole wait, then changes the line settings, if asked, sets
     the port to them and reads them back, and reads the value, the line
     registers and the temperature at the new address and settings.
  4. It records the outcome (time, factory address, new address, baud, parity,
     value, temperature, outcome, cause) in the report and on standard output.
  5. It waits until the factory address is silent (asked twice): a transmitter
     that still answers there did not take its change, or was not
     commissioned, and is to be disconnected; it says so.
It ends when LIST is used up, or on Ctrl-C (SIGINT) or SIGTERM, which end a
round already writing only once it is recorded. Started again with the same
report it goes on where it stopped: an address the report holds is never
given again. An address counts as given once its write was not refused, even
when the change was not confirmed: it may have been stored.

  --addresses LIST  the addresses to give, in order: 11-30, or 11,13,20-29
                    (1 to 247, each once, not the factory address)
  --baud B, --parity P
                    the line settings to give each transmitter (default: the
                    factory's, unchanged); not through a gateway, whose line
                    the tool cannot follow: there commission the addresses
                    alone, then change the line with set-line
  --factory-address A
                    where new transmitters answer (default 1)
  --factory-baud B, --factory-parity P
                    their line settings (default 9600, none)
  --report FILE     append each outcome to FILE: CSV with a header, or with
                    --json one JSON object per line (- for standard output);
                    read first, to go on where an earlier run stopped
  --period-ms N     ask at the factory address every N ms (default 500)
  --timeout-ms N    wait N ms for each reply (default 300)
  --json, --trace, -h, --help
                    as for every command
Exit status 1 when an instrument was not commissioned (a failed step, or a
Exit status 1 when an instrument was not commissioned (a failed step, or a
collision); 2 when two instruments answer at the new address after its write
(recorded, and the run ends), or a report cannot be read or written; a run
stopped before the list is used up ends with 130, its report complete.
)";

}  // namespace

// Puts the list of commands first, then what all commands share, then each command's full text,
// and the exit statuses last. A new command needs an entry in the list, its text in the chain
// below and a case in commandHelp; nothing ties the three together.
std::string generalHelp() {
    // The first piece must be a std::string, because two string literals cannot be joined with +;
    // from there on each + adds to that string. kFormatHelp appears once, right after write-regs,
    // and stands there for regs and listen as well.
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
  commission PORT --addresses LIST
                                 give new transmitters, one after another,
                                 their addresses (and line settings)
  regs PORT ADDR START [COUNT]   read any registers of any device
  write-regs PORT ADDR START VALUE...
                                 write registers of any device, read back
  listen PORT                    decode a bus another master drives
  hold PORT ADDR --minutes M --max-drop D
                                 pressure-hold test: does the value drop?
  info PORT ADDR                 who a device says it is (43/14, 17)

)") + kPortHelp +
           "\nOptions of every command that uses the bus:\n" + kLineHelp + kCommonHelp +
           "\nA progress bar is drawn on standard error when it is a terminal.\n\n" + kPorts +
           "\n" + kScan + "\n" + kRead + "\n" + kWatch + "\n" + kSetAddress + "\n" + kSetLine +
           "\n" + kCommission + "\n" + kRegs + "\n" + kWriteRegs + kFormatHelp + "\n" + kListen + "\n" +
           kHold + "\n" + kInfo + "\norvell-cli COMMAND --help shows one command; orvell-cli --version the version.\n\n" +
           kExitHelp;
}

// Starts with the command's own text, then adds the shared blocks that are true for it. The blank
// lines depend on how the command's text ends: an option table may simply run on, while prose
// needs a break before the options.
std::string commandHelp(Command command) {
    switch (command) {
        // No port, line or common options, as the command opens no bus.
        case Command::Ports:
            return std::string(kPorts) + "\n" + kExitHelp;
        // The text ends in its option table, so the line options follow without a blank line and
        // read as one list.
        case Command::Scan:
            return std::string(kScan) + kLineHelp + kCommonHelp + "\n" + kPortHelp + "\n" +
                   kExitHelp;
        // A blank line parts the command's own option from the shared ones.
        case Command::Read:
            return std::string(kRead) + "\n" + kLineHelp + kCommonHelp + "\n" + kPortHelp + "\n" +
                   kExitHelp;
        // Joined like scan: the MQTT options run on into the line options.
        case Command::Watch:
            return std::string(kWatch) + kLineHelp + kCommonHelp + "\n" + kPortHelp + "\n" +
                   kExitHelp;
        // This text ends in prose, so a blank line comes before the options.
        case Command::SetAddress:
            return std::string(kSetAddress) + "\n" + kLineHelp + kCommonHelp + "\n" + kPortHelp +
                   "\n" + kExitHelp;
        // kLineHelp is left out because it would call --baud and --parity the line's present
        // settings, against this command's text.
        case Command::SetLine:
            return std::string(kSetLine) + "\n" + kPortHelp + "\n" + kExitHelp;
        // Left without the shared options for the same reason as set-line; the text points to the
        // common ones by name.
        case Command::Commission:
            return std::string(kCommission) + "\n" + kPortHelp + "\n" + kExitHelp;
        // The format options come first, to carry on the table that ends with --input.
        case Command::Regs:
            return std::string(kRegs) + kFormatHelp + kLineHelp + kCommonHelp + "\n" + kPortHelp +
                   "\n" + kExitHelp;
        case Command::WriteRegs:
            return std::string(kWriteRegs) + kFormatHelp + kLineHelp + kCommonHelp + "\n" +
                   kPortHelp + "\n" + kExitHelp;
        // Only the formats are added; the shared time-out default of 300 ms would contradict the
        // 1000 ms in the command's text.
        case Command::Listen:
            return std::string(kListen) + kFormatHelp + "\n" + kPortHelp + "\n" + kExitHelp;
        // kExitHelp is left out, as the command's text already gives the exit statuses in its own
        // terms.
        case Command::Hold:
            return std::string(kHold) + "\n" + kLineHelp + kCommonHelp + "\n" + kPortHelp;
        case Command::Info:
            return std::string(kInfo) + "\n" + kLineHelp + kCommonHelp + "\n" + kPortHelp + "\n" +
                   kExitHelp;
    }
    // Reached when the value matches no case, so a command without a text of its own still gets
    // the full help instead of an empty string.
    return generalHelp();
}

}  // namespace orvell::cli
