#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "modbus/bus_event.h"
#include "modbus/reply_times.h"

namespace orvell {

// What one device's traffic came to.
struct DeviceSummary {
    std::size_t requests = 0;
    // Replies with data or an echo, paired with their request or not.
    std::size_t replies = 0;
    // Requests that got nothing: before the next request or their time limit.
    std::size_t timeouts = 0;
    // Exception replies, frames with its address whose CRC failed, and
    // requests that got garbled bytes in place of their reply.
    std::size_t errors = 0;
    // Frames of functions the decoder does not take apart, requests and
    // replies alike.
    std::size_t otherFunctions = 0;
    // Of the replies paired with their request.
    ReplyTimes replyTimes;
};

// A bus's traffic per device, from the decoder's events (bus_decoder.h).
class BusSummary {
  public:
    void add(const BusEvent& event);

    // By address; address 0 holds the writes to every device.
    const std::map<std::uint8_t, DeviceSummary>& devices() const { return devices_; }
    // The compensation temperature queries and their replies, which carry no
    // address.
    const DeviceSummary& temperatureQueries() const { return temperatureQueries_; }

  private:
    std::map<std::uint8_t, DeviceSummary> devices_;
    DeviceSummary temperatureQueries_;
};

}  // namespace orvell
