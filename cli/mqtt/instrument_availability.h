#pragma once

#include <optional>
#include <string_view>

namespace orvell::cli {

// One instrument's status as its status topic says it: "online" at its first
// reply and at the first reply after it was said offline, "offline" after
// three polls in a row that got no reply. A change is said once.
class InstrumentAvailability {
  public:
    static constexpr int kMissesUntilOffline = 3;

    // The status to publish after a poll, when it changed.
    std::optional<std::string_view> afterPoll(bool answered);

  private:
    int misses_ = 0;
    std::optional<bool> online_;  // as last published
};

}  // namespace orvell::cli
