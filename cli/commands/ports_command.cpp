/*
 * Prints the ports that listPorts returns and ends with kDone, even for an empty list.
 */
#include "cli/commands/commands.h"
#include "cli/exit_status.h"
#include "cli/output/output.h"
#include "serial/port_list.h"

namespace orvell::cli {

int runPorts(const Arguments& a, Console& console) {
    printPorts(console.out, listPorts(), a.json);
    return kDone;
}

}  // namespace orvell::cli
