/*
 * Turns the program's arguments into an exit status. Parsing comes first; help, version and parse
 * errors are settled right away, and only a complete command reaches runCommand, whose switch
 * picks the runner. The runner's status is held until standard output has been flushed, since a
 * failed write can still change it.
 */
#include "cli/run.h"

#include <cerrno>

#include "cli/arguments/arguments.h"
#include "cli/commands/commands.h"
#include "cli/exit_status.h"
#include "cli/output/help_text.h"
#include "cli/output/output.h"
#include "cli/output/write_failure.h"

namespace orvell::cli {

namespace {

int runCommand(const Arguments& a, Console& console) {
    switch (a.command) {
        case Command::Ports:
            return runPorts(a, console);
        case Command::Scan:
            return runScan(a, console);
        case Command::Read:
            return runRead(a, console);
        case Command::Watch:
            return runWatch(a, console);
        case Command::SetAddress:
            return runSetAddress(a, console);
        case Command::SetLine:
            return runSetLine(a, console);
        case Command::Commission:
            return runCommission(a, console);
        case Command::Regs:
            return runRegs(a, console);
        case Command::WriteRegs:
            return runWriteRegs(a, console);
        case Command::Listen:
            return runListen(a, console);
        case Command::Hold:
            return runHold(a, console);
        case Command::Info:
            return runInfo(a, console);
    }
    // Reached only when the command holds a value outside the enumerators above, as each listed
    // case returns.
    return kBadUsage;
}

}  // namespace

int run(const std::vector<std::string>& args, Console& console) {
    const ParsedArguments parsed = parseArguments(args);
    if (parsed.generalHelp) {
        console.out << generalHelp();
        return kDone;
    }
    if (parsed.version) {
        console.out << "orvell-cli " << ORVELL_VERSION << "\n";
        return kDone;
    }
    if (!parsed.arguments) {
        printError(console.err, parsed.error, false);
        return kBadUsage;
    }
    if (parsed.arguments->help) {
        console.out << commandHelp(parsed.arguments->command);
        return kDone;
    }
    // A copy, because parsed is const and the port's text is replaced by the name to show before
    // the runner uses it in its messages.
    Arguments a = *parsed.arguments;
    a.portText = shownPortName(a.portText, a.port, PortEntries::now());
    const int status = runCommand(a, console);
    // Output that could not be written (a full disk, a closed pipe) is a failure, said once,
    // with its cause where the last write gives it.
    errno = 0;
    console.out.flush();
    // A kBadUsage status is left as it is, with no second message. Any other status, kDone
    // included, gives way to kBadUsage when the stream has failed.
    if (!console.out && status != kBadUsage) {
        printError(console.err, writeFailure("standard output"), false);
        return kBadUsage;
    }
    return status;
}

}  // namespace orvell::cli
