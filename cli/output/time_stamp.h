#pragma once

#include <chrono>
#include <string>

namespace orvell::cli {

// ISO-8601 in UTC with milliseconds: "2026-12-15T18:45:05.123Z".
std::string isoTimeStamp(std::chrono::system_clock::time_point when);

}  // namespace orvell::cli
