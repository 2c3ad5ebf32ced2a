#include "cli/run.h"

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/help_text.h"
#include "cli/output.h"

namespace orvell::cli {

int run(const std::vector<std::string>& args, Console& console) {
    const ParsedArguments parsed = parseArguments(args);
    if (parsed.generalHelp) {
        console.out << generalHelp();
        return kDone;
    }
    if (!parsed.arguments) {
        printError(console.err, parsed.error, false);
        return kBadUsage;
    }
    const Arguments& a = *parsed.arguments;
    if (a.help) {
        console.out << commandHelp(a.command);
        return kDone;
    }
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
    }
    return kBadUsage;
}

}  // namespace orvell::cli
