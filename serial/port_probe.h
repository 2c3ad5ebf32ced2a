#pragma once

#include <filesystem>

namespace orvell {

// Whether `device` (a port's entry, links followed when opened) could be opened now,
// found out without disturbing a port that another program uses: its lock
// file in `lockFolder` is only read, and the device is opened without
// flushing it, changing its line or making it exclusive, and closed at once.
bool portIsFree(const std::filesystem::path& device, const std::filesystem::path& lockFolder);

}  // namespace orvell
