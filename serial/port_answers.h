#pragma once

#include <filesystem>

namespace orvell {

// Whether the port behind `device` (a port's entry or device, see
// port_folder.h) could be opened now, found out without disturbing a port
// that another program uses and without waiting: on Linux through the port
// probe and the lock folder (see port_probe.h), on Windows by opening the
// system's port for a moment, which leaves its line as it is.
bool portAnswers(const std::filesystem::path& device);

}  // namespace orvell
