#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/exchange/bus_link.h"
#include "cli/arguments/line_choice.h"
#include "cli/steps/step_failure.h"

class CnComm;

namespace orvell::cli {

// Registers 0x0002-0x0004 of `address` get the parity and baud codes of
// `line` (and its own address, so that it stays). The instrument answers the
// write at its old settings and takes the new ones after it; the port follows
// (the link too) and a read at the new settings confirms. A gateway holds its
// own line: there the change is echoed, and neither followed nor read back.
struct LineChange {
    std::optional<StepFailure> failure;      // none: echoed, and confirmed unless through a gateway
    bool throughGateway = false;             // echoed only: the gateway's line is as it was
    std::optional<std::string> portWarning;  // the port keeps no parity bit
};
LineChange changeLine(CnComm& comm, BusLink& link, const std::string& portText,
                      std::uint8_t address, const LineChoice& line, std::chrono::microseconds wait);

}  // namespace orvell::cli
