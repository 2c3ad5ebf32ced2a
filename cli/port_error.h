#pragma once

#include <string>

namespace orvell::cli {

// What the serial class's error code (CnComm::LastError(): errno on Linux,
// the system's error code on Windows) means to the operator, in a few words
// on one line.
std::string portErrorText(int error);

}  // namespace orvell::cli
