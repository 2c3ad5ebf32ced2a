#pragma once

#include <chrono>

namespace orvell {

// Every wait and period of the tool in one record. The program runs with the
// defaults; tests may shorten them.
struct Timing {
    std::chrono::milliseconds searchRest{10};   // rest after each step of a running search
    std::chrono::milliseconds searchStep{300};  // wait before a search step examines its probe
    std::chrono::milliseconds acquisitionPeriod{300};  // timer 1
    std::chrono::milliseconds monitorPeriod{1000};     // timer 2
};

}  // namespace orvell
