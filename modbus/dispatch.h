#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "modbus/request_code.h"

namespace orvell {

// The worker's message boxes all carry this caption.
inline constexpr char kWorkerCaption[] = "Rivedezizo";

// What the worker reads from the operating state, once, for one reply.
struct DispatchSnapshot {
    RequestCode pending = RequestCode::ReadCommParams;
    std::uint8_t targetAddress = 1;
    std::uint8_t foundCount = 0;
    std::uint8_t busPollIndex = 0;
    // The found instrument at busPollIndex: the one the last bus-value poll asked.
    std::uint8_t polledAddress = 0;
    // The instrument the monitor timer polls.
    std::uint8_t monitoredAddress = 1;
    // The address a pending change of slave address was sent to.
    std::uint8_t addressChangedFrom = 0;
};

// Positions to select in the communication page's parity list 1007 and baud
// list 1009.
struct CommParamsSelection {
    int parity = 0;
    int baud = 0;
    bool operator==(const CommParamsSelection&) const = default;
};

// A cell of the bus acquisition list 1027.
struct BusCellWrite {
    int row = 0;
    int column = 0;
    std::string text;
    bool operator==(const BusCellWrite&) const = default;
};

// What the worker does with one reply; an empty value means the reply is
// dropped. The worker applies the members in the order listed, then shows the
// message box (caption kWorkerCaption).
struct DispatchResult {
    std::optional<CommParamsSelection> commParams{};
    std::optional<BusCellWrite> busCell{};
    std::optional<std::string> primaryValueText{};  // edit 1020 of the measurement page
    std::optional<int> refreshMessage{};            // 1025, 1026 or 1029
    std::optional<std::uint8_t> busPollIndex{};     // the bus poll index to store
    std::optional<std::string> messageBox{};
    bool temperatureAnswered = false;  // a reply to the temperature query, whenever it came
    bool operator==(const DispatchResult&) const = default;
};

// Judges an extracted reply against the pending request code and the
// instrument it was asked of: the target slave address for the pages'
// requests (or, for an address change, the address it was sent to, from which
// many instruments echo it), the polled or the monitored instrument for the
// polls. A reply
// whose first and last bytes are 0xAA is an AA reply; every other non-empty
// reply is a Modbus reply. A byte the reply does not have fails any check
// that looks at it.
DispatchResult dispatchReply(std::span<const std::uint8_t> reply, const DispatchSnapshot& snapshot);

}  // namespace orvell
