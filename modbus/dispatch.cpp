#include "modbus/dispatch.h"

#include "modbus/bus_table.h"
#include "modbus/frames.h"
#include "modbus/page_refresh.h"
#include "modbus/value_text.h"

namespace orvell {

namespace {

// r[k] of the extracted reply; a byte past its end matches nothing.
class Reply {
  public:
    explicit Reply(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool is(std::size_t k, std::uint8_t value) const {
        return k < bytes_.size() && bytes_[k] == value;
    }
    bool atMost(std::size_t k, std::uint8_t limit) const {
        return k < bytes_.size() && bytes_[k] <= limit;
    }
    std::uint8_t operator[](std::size_t k) const { return bytes_[k]; }

    bool isAaFrame() const {
        return !bytes_.empty() && bytes_.front() == kAaMark && bytes_.back() == kAaMark;
    }

    // A read reply carrying one float: byte count 4 and its four data bytes.
    std::optional<float> oneFloat() const {
        if (!is(2, 4) || bytes_.size() < 7) {
            return std::nullopt;
        }
        return registerFloat(bytes_.subspan<3, 4>());
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

DispatchResult messageBox(const char* text) {
    return {.messageBox = text};
}

// A temperature reply refreshes the measurement page while the query is the
// newest request; one that comes later, behind another request, still tells
// the monitor that the query is known on the line.
DispatchResult aaReply(const Reply& r, const DispatchSnapshot& s) {
    if (!r.is(1, 8) || !r.is(2, kTemperatureCommand)) {
        return {};
    }
    if (s.pending != RequestCode::PollCompensationTemperature) {
        return {.temperatureAnswered = true};
    }
    return {.refreshMessage = kRefreshConfigPage, .temperatureAnswered = true};
}

// The primary values of all found instruments fill the bus list three to a
// row, each in the column beside its address.
DispatchResult busValue(float value, const DispatchSnapshot& s) {
    const int index = s.busPollIndex;
    const int next = index + 1 >= s.foundCount ? 0 : index + 1;
    const BusCell cell = busValueCell(index);
    return {.busCell = BusCellWrite{cell.row, cell.column, threeDecimals(value)},
            .refreshMessage = kRefreshBusPage,
            .busPollIndex = static_cast<std::uint8_t>(next)};
}

DispatchResult readReply(const Reply& r, const DispatchSnapshot& s) {
    switch (s.pending) {
        case RequestCode::ReadCommParams:
            // Parity index 0-2 in the first register, baud index 0-6 in the third.
            if (r.is(2, 6) && r.atMost(4, 2) && r.atMost(8, 6)) {
                return {.commParams = CommParamsSelection{r[4], r[8]}};
            }
            return messageBox("读取响应错误！");
        case RequestCode::PollBusValue:
            if (const std::optional<float> value = r.oneFloat()) {
                return busValue(*value, s);
            }
            return {};
        case RequestCode::PollPrimaryValue:
            if (const std::optional<float> value = r.oneFloat()) {
                return {.primaryValueText = threeDecimals(*value),
                        .refreshMessage = kRefreshConfigPage};
            }
            return {};
        default:
            return {};
    }
}

// A write echo repeats the first register (r[2], r[3]) and the quantity
// (r[4], r[5]); only the low bytes are compared.
DispatchResult writeEcho(const Reply& r, const DispatchSnapshot& s) {
    switch (s.pending) {
        case RequestCode::WriteCommParams:
            return messageBox(r.is(3, 2) && r.is(5, 3) ? "通信参数修改成功！" : "写入响应错误！");
        case RequestCode::WriteSlaveAddress:
            return messageBox(r.is(3, 3) && r.is(5, 1) ? "从机地址修改成功！" : "写入响应错误！");
        default:
            return {};
    }
}

// The instrument a poll went to. Both timers may have a poll out at once, and
// a reply may come late: a bus value is taken only from the polled instrument
// and a monitored value only from the monitored one.
std::uint8_t polledInstrument(const DispatchSnapshot& s) {
    return s.pending == RequestCode::PollBusValue ? s.polledAddress : s.monitoredAddress;
}

// Many instruments answer a change of their slave address from the address the
// request went to, and move afterwards: with its echo, or with a refusal, after
// which they stay where they are.
bool answersAddressChange(const Reply& r, const DispatchSnapshot& s) {
    const bool echo = r.is(1, kWriteMultipleRegisters) && r.is(3, 3) && r.is(5, 1);
    return s.pending == RequestCode::WriteSlaveAddress && r.is(0, s.addressChangedFrom) &&
           (echo || r.is(1, kWriteException));
}

bool isPoll(RequestCode code) {
    return code == RequestCode::PollBusValue || code == RequestCode::PollPrimaryValue ||
           code == RequestCode::PollCompensationTemperature;
}

DispatchResult modbusReply(const Reply& r, const DispatchSnapshot& s) {
    if (isPoll(s.pending)) {
        // A reply to the other timer's poll, or a late one: not for this poll,
        // and nothing the operator asked for.
        if (!r.is(0, polledInstrument(s))) {
            return {};
        }
    } else if (!r.is(0, s.targetAddress) && !r.is(3, 2) && !answersAddressChange(r, s)) {
        // The echo of a write to register 0x0002 is accepted from any address,
        // the answer to an address change also from the address it was sent to.
        return messageBox("响应地址非目标地址！");
    }
    if (r.is(1, kReadHoldingRegisters)) {
        return readReply(r, s);
    }
    if (r.is(1, kWriteMultipleRegisters)) {
        return writeEcho(r, s);
    }
    if (r.is(1, kReadException)) {
        return messageBox("读取失败！");
    }
    if (r.is(1, kWriteException)) {
        return messageBox("写入失败！");
    }
    return {};
}

}  // namespace

DispatchResult dispatchReply(std::span<const std::uint8_t> reply,
                             const DispatchSnapshot& snapshot) {
    const Reply r(reply);
    if (reply.empty()) {
        return {};
    }
    return r.isAaFrame() ? aaReply(r, snapshot) : modbusReply(r, snapshot);
}

}  // namespace orvell
