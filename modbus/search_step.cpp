#include "modbus/search_step.h"

#include <cstdio>

#include "modbus/registers.h"

namespace orvell {

namespace {

// An answer to the probe: a read reply from the probed address with four data
// bytes. The data itself is not looked at.
bool answersProbe(std::span<const std::uint8_t> reply, std::uint16_t probe) {
    return reply.size() >= 3 && reply[0] == probe && reply[1] == kReadHoldingRegisters &&
           reply[2] == 4;
}

}  // namespace

Frame firstSearchProbe() {
    return primaryValueRequest(kFirstProbeAddress);
}

SearchStep searchStep(std::uint16_t probe, std::optional<std::span<const std::uint8_t>> reply) {
    SearchStep step;
    if (reply && answersProbe(*reply, probe)) {
        step.found = static_cast<std::uint8_t>(probe);
    }
    const int next = probe + 1;
    if (next > kHighestSlaveAddress) {
        step.ends = true;
        step.nextProbe = kFirstProbeAddress;
        step.progress = 100;
        return step;
    }
    step.nextProbe = static_cast<std::uint16_t>(next);
    step.progress = static_cast<int>(static_cast<double>(next) / kHighestSlaveAddress * 100);
    step.send = primaryValueRequest(static_cast<std::uint8_t>(next));
    return step;
}

std::string searchResultText(int foundCount) {
    char text[80];
    std::snprintf(text, sizeof text, "搜索到%d个仪表，请查看下拉菜单。", foundCount);
    return text;
}

}  // namespace orvell
