#pragma once

#include <memory>
#include <optional>

#include "cli/arguments/arguments.h"
#include "cli/exchange/bus_link.h"
#include "cli/output/frame_trace.h"
#include "cli/output/warnings.h"
#include "cli/platform/console.h"
#include "serial/cn_comm.h"

namespace orvell::cli {

// What a command talks to its devices over: the port it names, opened at the
// line it asks for as openForCommand opens it (its warnings said once), and the
// link over that port, with the trace where --trace asks for one. The port
// closes when this goes.
class CommandBus final {
  public:
    // What the operator's stop (Ctrl-C, SIGTERM) does to an exchange under way.
    enum class Stop {
        CutsExchange,    // no request goes out and a wait ends (BusLink::stopWhen)
        AwaitsExchange,  // the exchange goes on: the command heeds the stop between them
    };

    // The bus, or nothing once the port's refusal was said as the command's
    // failure (the command then ends with kBadUsage).
    static std::unique_ptr<CommandBus> open(const Arguments& a, Console& console,
                                            Stop stop = Stop::CutsExchange);

    CommandBus(const CommandBus&) = delete;
    CommandBus& operator=(const CommandBus&) = delete;

    CnComm& comm() { return comm_; }
    BusLink& link() { return *link_; }
    Warnings& warnings() { return warnings_; }

  private:
    CommandBus(const Arguments& a, Console& console);

    // They go in the reverse order: the link first, which reports its last
    // exchange to the trace and closes the port.
    std::unique_ptr<FrameTrace> trace_;
    CnComm comm_;
    Warnings warnings_;
    std::optional<BusLink> link_;
};

}  // namespace orvell::cli
