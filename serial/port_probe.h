#pragma once

#include <filesystem>
#include <string_view>

namespace orvell {

// Whether the port behind the device path "\\.\COMn" could be opened now,
// found out without disturbing a port that another program uses: its lock
// file in `lockFolder` is only read, and the device is opened without
// flushing it, changing its line or making it exclusive, and closed at once.
bool portIsFree(std::string_view devicePath, const std::filesystem::path& lockFolder);

}  // namespace orvell
