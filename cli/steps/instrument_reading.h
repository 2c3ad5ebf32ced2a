#pragma once

#include <chrono>
#include <cstdint>

#include "cli/exchange/bus_link.h"
#include "cli/exchange/reply_verdict.h"
#include "cli/output/results.h"

namespace orvell::cli {

// The instrument at `address` read whole: its primary value, its line
// registers and, last, once the line has been quiet, its compensation
// temperature. The AA query goes last because it carries no address: the
// instrument that last heard a request addressed to it answers, and one that
// does not know the query (most devices of other makers) costs one wait and
// never the next request. It is left out where `temperature` is false, and
// where neither the value nor the registers could be read, and where the port
// cannot carry the query (a Modbus TCP gateway). A lost line ends
// the reading at once.
struct InstrumentReading {
    ReadResult result;
    ReplyVerdict valueVerdict;  // why the value is missing, when it is
};
InstrumentReading readInstrument(BusLink& link, std::uint8_t address,
                                 std::chrono::microseconds wait, bool temperature);

}  // namespace orvell::cli
