// Reading and writing an instrument's communication parameters and changing
// its slave address on the communication settings page, against a simulated
// bus: the frames on the line, the instrument's registers and what the
// operator is shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>

#include <QLineEdit>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "res/resource.h"
#include "tests/e2e/tool_on_bus.h"
#include "tests/modbus/case_name.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"

namespace e2e {
namespace {

using orvell::sim::AddressEcho;
using orvell::sim::Faults;
using orvell::sim::kIllegalDataAddress;
using namespace res::page_com;
using testing::ElementsAre;
using testing::IsEmpty;

const Bytes kReadOf5{0x05, 0x03, 0x00, 0x02, 0x00, 0x03, 0xA5, 0x8F};
const Bytes kReadOf12{0x0C, 0x03, 0x00, 0x02, 0x00, 0x03, 0xA5, 0x16};
// Parity "奇校验" (1), slave address 5 kept, baud "57600" (5).
const Bytes kWriteOddAt57600To5{0x05, 0x10, 0x00, 0x02, 0x00, 0x03, 0x06, 0x00,
                                0x01, 0x00, 0x05, 0x00, 0x05, 0xA4, 0x0C};
// The preset choices: no parity (0), 9600 baud (3).
const Bytes kWritePresetTo5{0x05, 0x10, 0x00, 0x02, 0x00, 0x03, 0x06, 0x00,
                            0x00, 0x00, 0x05, 0x00, 0x03, 0x19, 0xCE};
const Bytes kAddress5To12{0x05, 0x10, 0x00, 0x03, 0x00, 0x01, 0x02, 0x00, 0x0C, 0x94, 0xA6};
const Bytes kAddress7To8{0x07, 0x10, 0x00, 0x03, 0x00, 0x01, 0x02, 0x00, 0x08, 0x8C, 0x05};

constexpr std::uint16_t kEvenParity = 2;
constexpr std::uint16_t kBaud19200 = 4;

// Transmitter 5 set to even parity and 19200 baud, echoing a change of its
// address from `echo`, and transmitter 7.
std::vector<Transmitter> bus(AddressEcho echo = AddressEcho::FromNewAddress) {
    Transmitter five = transmitterAt(5);
    five.parityCode = kEvenParity;
    five.baudCode = kBaud19200;
    five.addressEcho = echo;
    return {five, transmitterAt(7)};
}

// The port open and transmitter 5 typed in as the target.
class CommPage : public testing::Test {
  protected:
    explicit CommPage(std::vector<Transmitter> transmitters = bus())
        : tool(std::move(transmitters)) {}

    void SetUp() override {
        ASSERT_TRUE(tool.openPort());
        setTarget("5");
    }

    CPageCOM& com() const { return tool.window().pageCom(); }
    QLineEdit& newAddress() const { return dialogControl<QLineEdit>(com(), kNewAddressEdit); }
    void setTarget(const QString& address) {
        tool.retype(*com().addressList().lineEdit(), address);
    }
    Box workerBox(const QString& text) const { return {&tool.window(), text, kWorkerCaption}; }
    bool boxesShown(std::size_t count) {
        return waitFor([&] { return tool.boxes().size() >= count; });
    }

    ToolOnBus tool;
};

TEST_F(CommPage, ReadSelectsTheInstrumentsParityAndBaud) {
    tool.click(com(), kReadButton);
    ASSERT_TRUE(waitFor([&] {
        return com().parityList().getCurSel() == kEvenParity &&
               com().baudList().getCurSel() == kBaud19200;
    }));
    EXPECT_EQ(com().parityList().currentText(), "偶校验");
    EXPECT_EQ(com().baudList().currentText(), "19200");
    EXPECT_THAT(tool.requests(), ElementsAre(kReadOf5));
    EXPECT_THAT(tool.boxes(), IsEmpty());
}

TEST_F(CommPage, WriteStoresTheChosenParityAndBaudInTheInstrument) {
    tool.choose(com().parityList(), 1);
    tool.choose(com().baudList(), 5);
    tool.click(com(), kWriteButton);
    ASSERT_TRUE(boxesShown(1));

    EXPECT_THAT(tool.boxes(), ElementsAre(workerBox("通信参数修改成功！")));
    EXPECT_THAT(tool.requests(), ElementsAre(kWriteOddAt57600To5));
    const auto five = tool.bus().transmitter(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->parityCode, 1);
    EXPECT_EQ(five->baudCode, 5);
}

// Whether the instrument echoes the change from its new address (the target
// by then) or, as many do, from its old one before it moves, the change is
// confirmed, and it goes on answering at the new address.
class AddressChange : public CommPage, public testing::WithParamInterface<AddressEcho> {
  protected:
    AddressChange() : CommPage(bus(GetParam())) {}
};

TEST_P(AddressChange, ModifyMovesTheInstrumentToItsNewAddress) {
    tool.retype(newAddress(), "12");
    tool.click(com(), kModifyButton);
    EXPECT_THAT(entries(com().addressList()), ElementsAre("1", "12"));
    EXPECT_EQ(com().addressList().getCurSel(), 1);
    ASSERT_TRUE(boxesShown(1));

    EXPECT_THAT(tool.boxes(), ElementsAre(workerBox("从机地址修改成功！")));
    EXPECT_THAT(tool.requests(), ElementsAre(kAddress5To12));
    EXPECT_TRUE(tool.bus().transmitter(12));
    EXPECT_FALSE(tool.bus().transmitter(5));

    tool.click(com(), kReadButton);
    ASSERT_TRUE(waitFor([&] { return com().parityList().getCurSel() == kEvenParity; }));
    EXPECT_THAT(tool.requests(), ElementsAre(kAddress5To12, kReadOf12));
    EXPECT_EQ(tool.boxes().size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Echo, AddressChange,
                         testing::Values(AddressEcho::FromNewAddress, AddressEcho::FromOldAddress),
                         [](const testing::TestParamInfo<AddressEcho>& echo) {
                             return echo.param == AddressEcho::FromOldAddress ? "FromOldAddress"
                                                                              : "FromNewAddress";
                         });

// A refused or malformed reply is reported and changes nothing, neither in
// the instrument nor in the page's lists.
struct FaultCase {
    std::string name;
    Faults faults;
    int button;
    const char* message;
};

void PrintTo(const FaultCase& fault, std::ostream* os) {
    *os << fault.name;
}

class CommPageFault : public CommPage, public testing::WithParamInterface<FaultCase> {};

TEST_P(CommPageFault, ReportsTheFailedRequest) {
    tool.bus().setFaults(5, GetParam().faults);
    tool.choose(com().parityList(), 1);
    tool.click(com(), GetParam().button);
    ASSERT_TRUE(boxesShown(1));

    EXPECT_THAT(tool.boxes(), ElementsAre(workerBox(GetParam().message)));
    const auto five = tool.bus().transmitter(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->parityCode, kEvenParity);
    EXPECT_EQ(five->baudCode, kBaud19200);
    EXPECT_EQ(com().parityList().getCurSel(), 1);
    EXPECT_EQ(com().baudList().getCurSel(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CommPageFault,
    testing::Values(
        FaultCase{"ReadRefused", {.exceptionCode = kIllegalDataAddress}, kReadButton, "读取失败！"},
        FaultCase{
            "WriteRefused", {.exceptionCode = kIllegalDataAddress}, kWriteButton, "写入失败！"},
        FaultCase{"ReadReplyTooShort", {.shortByteCount = 4}, kReadButton, "读取响应错误！"}),
    orvell::test::caseName<FaultCase>);

// An instrument that refuses to change its address answers from the address it
// stays at, which is no longer the target: the refusal is shown all the same.
TEST_F(CommPage, RefusedAddressChangeIsShownAndTheInstrumentStays) {
    tool.bus().setFaults(5, {.locked = true});
    tool.retype(newAddress(), "12");
    tool.click(com(), kModifyButton);
    ASSERT_TRUE(boxesShown(1));

    EXPECT_THAT(tool.boxes(), ElementsAre(workerBox("写入失败！")));
    EXPECT_THAT(tool.requests(), ElementsAre(kAddress5To12));
    EXPECT_TRUE(tool.bus().transmitter(5));
    EXPECT_FALSE(tool.bus().transmitter(12));
}

// Only the newest request is remembered: a late echo of a parameter write,
// arriving after an address change was sent, is judged as the reply to the
// address change.
TEST_F(CommPage, LateWriteEchoIsJudgedAgainstTheNewerRequest) {
    tool.bus().setFaults(5, {.delay = std::chrono::milliseconds(1000)});
    tool.click(com(), kWriteButton);
    setTarget("7");
    tool.retype(newAddress(), "8");
    tool.click(com(), kModifyButton);
    ASSERT_TRUE(boxesShown(2));

    EXPECT_THAT(tool.boxes(),
                ElementsAre(workerBox("从机地址修改成功！"), workerBox("写入响应错误！")));
    EXPECT_THAT(tool.requests(), ElementsAre(kWritePresetTo5, kAddress7To8));
    EXPECT_TRUE(tool.bus().transmitter(8));
}

// Requests are refused while a search runs or monitoring is on, and nothing
// goes out. The address change still makes the typed address the target.
struct GuardCase {
    std::string name;
    void (*begin)(ToolOnBus&);
    void (*end)(ToolOnBus&);
    const char* refusal;
};

void PrintTo(const GuardCase& guard, std::ostream* os) {
    *os << guard.name;
}

void startSearch(ToolOnBus& tool) {
    tool.click(tool.window().pageCom(), kSearchButton);
}

void abortSearch(ToolOnBus& tool) {
    tool.click(tool.window().pageCom(), kAbortButton);
}

void switchMonitoring(ToolOnBus& tool, int button) {
    tool.selectPage("测量参数");
    tool.click(tool.window().pageConfig(), button);
    tool.selectPage("通信设置");
}

void startMonitoring(ToolOnBus& tool) {
    switchMonitoring(tool, res::page_config::kStartButton);
}

void stopMonitoring(ToolOnBus& tool) {
    switchMonitoring(tool, res::page_config::kStopButton);
}

bool isPollOrQuery(const Bytes& frame) {
    return frame == kTemperatureQuery || (!frame.empty() && frame == primaryValueRead(frame[0]));
}

class BusyGuard : public CommPage, public testing::WithParamInterface<GuardCase> {};

TEST_P(BusyGuard, RefusesEveryRequestAndSendsNothing) {
    GetParam().begin(tool);
    // Under way: two probes, or a poll and a query.
    ASSERT_TRUE(waitFor([&] { return tool.requests().size() >= 2; }));
    tool.retype(newAddress(), "12");
    for (const int button : {kReadButton, kWriteButton, kModifyButton}) {
        tool.click(com(), button);
    }
    const Box refusal{&com(), GetParam().refusal, kAppTitle};
    EXPECT_THAT(tool.boxes(), ElementsAre(refusal, refusal, refusal));
    EXPECT_EQ(com().addressList().currentText(), "12");
    EXPECT_EQ(com().addressList().itemText(com().addressList().getCurSel()), "12");

    GetParam().end(tool);
    // Once free, a request goes out, to the new target, behind everything
    // sent before it.
    tool.click(com(), kReadButton);
    const std::optional<std::vector<Bytes>> before = tool.requestsBefore(kReadOf12);
    ASSERT_TRUE(before);
    EXPECT_THAT(*before, testing::Each(testing::Truly(isPollOrQuery)));
}

INSTANTIATE_TEST_SUITE_P(Requests, BusyGuard,
                         testing::Values(GuardCase{"WhileSearching", startSearch, abortSearch,
                                                   "正在搜索设备！"},
                                         GuardCase{"WhileMonitoring", startMonitoring,
                                                   stopMonitoring, "正在进行实时监控！"}),
                         orvell::test::caseName<GuardCase>);

}  // namespace
}  // namespace e2e
