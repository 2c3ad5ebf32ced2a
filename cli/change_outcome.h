#pragma once

#include <optional>
#include <string>

#include "cli/bus_link.h"

namespace orvell::cli {

// Why a write was not accepted, in one line; nothing when `echoed` says the
// instrument took it.
std::optional<std::string> writeRefusal(const Exchange& reply, std::uint8_t answeringAddress,
                                        bool echoed);

}  // namespace orvell::cli
