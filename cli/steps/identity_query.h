#pragma once

#include <chrono>
#include <cstdint>

#include "cli/exchange/bus_link.h"
#include "cli/exchange/reply_verdict.h"
#include "cli/output/results.h"

namespace orvell::cli {

// Asks the device at `address` who it is: read device identification, the
// basic objects, asked again from the next object while its reply says more
// follows (only forward, so the asking ends); where that gives nothing (a
// refusal, no reply, a reply that does not fit), report server ID. Neither is
// asked through a gateway that says nobody answers, and nothing more once the
// line is lost or a stop is asked. `verdict` is the last request's, which says
// why there is no identity when there is none.
struct IdentityQuery {
    DeviceIdentity identity;
    ReplyVerdict verdict;
};
IdentityQuery askIdentity(BusLink& link, std::uint8_t address, std::chrono::microseconds wait);

// Whether the query found who the device is.
bool identified(const DeviceIdentity& identity);

}  // namespace orvell::cli
