/*
 * Turns a clock reading into text by cutting it to whole milliseconds since the epoch, which
 * isoTime() then formats.
 */
#include "cli/output/time_stamp.h"

#include "trend/trend_csv.h"

namespace orvell::cli {

std::string isoTimeStamp(std::chrono::system_clock::time_point when) {
    const auto since = std::chrono::floor<std::chrono::milliseconds>(when).time_since_epoch();
    return isoTime(since.count());
}

}  // namespace orvell::cli
