#pragma once

#include <cstdint>

namespace orvell {

// The kind of the newest request sent. A reply does not say which request it
// answers, so the tool remembers the last one and judges the next reply
// against it. Senders store the code right after writing their frame; it is
// never cleared. The numeric values travel nowhere but are fixed all the same.
enum class RequestCode : std::uint8_t {
    ReadCommParams = 0,
    WriteCommParams = 1,
    WriteSlaveAddress = 2,
    PollBusValue = 5,
    PollPrimaryValue = 7,
    PollCompensationTemperature = 24,
};

}  // namespace orvell
