#pragma once

#include <string>

namespace orvell::cli {

// Why a stream named `name` could not be written, in a few words, from errno:
// "/dev/full cannot be written: No space left on device". Set errno to 0
// before the write, so that an earlier error is not taken for its cause.
std::string writeFailure(const std::string& name);

}  // namespace orvell::cli
