// What the operator types on the communication settings page and the tool
// cannot use: it is refused without sending anything, and the target slave
// address stays as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

using namespace res::page_com;
using testing::ElementsAre;
using testing::IsEmpty;

const Bytes kReadOf5{0x05, 0x03, 0x00, 0x02, 0x00, 0x03, 0xA5, 0x8F};

// The port open and transmitter 5 typed in as the target.
class OperatorInput : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tool.openPort());
        tool.retype(targetEdit(), "5");
    }

    CPageCOM& com() const { return tool.window().pageCom(); }
    QLineEdit& targetEdit() const { return *com().addressList().lineEdit(); }

    // Reads the target's parameters; true once the request is on the line.
    bool readSent() {
        const std::size_t before = tool.requests().size();
        tool.click(com(), kReadButton);
        return waitFor([&] { return tool.requests().size() > before; });
    }

    // The one refusal shown since the last check, on the page under the application title.
    void expectOneRefusal() {
        ASSERT_EQ(tool.boxes().size(), 1U);
        EXPECT_EQ(tool.boxes().front().owner, &com());
        EXPECT_EQ(tool.boxes().front().caption, kAppTitle);
        EXPECT_FALSE(tool.boxes().front().text.isEmpty());
        tool.forgetBoxes();
    }

    ToolOnBus tool{{transmitterAt(5)}};
};

class NewAddress : public OperatorInput, public testing::WithParamInterface<const char*> {};

TEST_P(NewAddress, ThatIsNoSlaveAddressIsRefused) {
    QLineEdit& edit = dialogControl<QLineEdit>(com(), kNewAddressEdit);
    tool.retype(edit, GetParam());
    ASSERT_EQ(edit.text(), GetParam());
    tool.click(com(), kModifyButton);
    expectOneRefusal();
    EXPECT_THAT(entries(com().addressList()), ElementsAre("1"));
    EXPECT_EQ(com().addressList().currentText(), "5");

    ASSERT_TRUE(readSent());
    EXPECT_THAT(tool.requests(), ElementsAre(kReadOf5));
    EXPECT_TRUE(tool.bus().transmitter(5));
}

INSTANTIATE_TEST_SUITE_P(Modify, NewAddress,
                         testing::Values("", "abc", "0", "248", "300", "-5", "12x",
                                         // 2^32 + 5: no wrap-around to a valid address.
                                         "4294967301", "99999999999999999999"));

// A request goes to the address the list shows. Typing key by key passes
// through valid prefixes ("24" on the way to "248"): text that is no slave
// address is refused by "读取", "写入" and "修改" alike, and nothing is sent
// to the prefix or anywhere else.
TEST_F(OperatorInput, RequestsGoOnlyToTheAddressTheListShows) {
    tool.retype(dialogControl<QLineEdit>(com(), kNewAddressEdit), "12");
    for (const char* text : {"9", " 7", "247", "24"}) {
        SCOPED_TRACE(text);
        tool.retype(targetEdit(), text);
        ASSERT_TRUE(readSent());
        EXPECT_EQ(tool.requests().back(),
                  commParamsRead(static_cast<std::uint8_t>(std::stoi(text))));
    }
    EXPECT_THAT(tool.boxes(), IsEmpty());

    for (const char* text : {"248", "250", "300", "1000", "", "x", "0", "-3", "2x"}) {
        for (const int button : {kReadButton, kWriteButton, kModifyButton}) {
            SCOPED_TRACE(std::string(text) + " then button " + std::to_string(button));
            tool.retype(targetEdit(), text);
            const std::size_t sent = tool.requests().size();
            tool.click(com(), button);
            ASSERT_EQ(tool.boxes().size(), 1U);
            EXPECT_EQ(tool.boxes().front().text, "请输入1到247之间的从机地址！");
            expectOneRefusal();
            // Nothing answers at 7, so no reply can land in the next round.
            tool.retype(targetEdit(), "7");
            ASSERT_TRUE(readSent());
            EXPECT_EQ(tool.requests().size(), sent + 1);
        }
    }
    EXPECT_THAT(entries(com().addressList()), ElementsAre("1"));
    EXPECT_EQ(tool.bus().transmitter(5), transmitterAt(5));
}

struct ListTyping {
    std::string name;
    int list;
    const char* text;
};

void PrintTo(const ListTyping& typing, std::ostream* os) {
    *os << typing.name;
}

class WriteChoice : public OperatorInput, public testing::WithParamInterface<ListTyping> {};

TEST_P(WriteChoice, TypedThatMatchesNoEntryIsRefused) {
    ComboBox& list = dialogControl<ComboBox>(com(), GetParam().list);
    tool.retype(*list.lineEdit(), GetParam().text);
    ASSERT_EQ(list.currentText(), GetParam().text);
    tool.click(com(), kWriteButton);
    expectOneRefusal();

    ASSERT_TRUE(readSent());
    EXPECT_THAT(tool.requests(), ElementsAre(kReadOf5));
    const auto five = tool.bus().transmitter(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(*five, transmitterAt(5));
}

INSTANTIATE_TEST_SUITE_P(Write, WriteChoice,
                         testing::Values(ListTyping{"Baud38400", kBaudList, "38400"},
                                         ListTyping{"EmptyBaud", kBaudList, ""},
                                         ListTyping{"HugeBaud", kBaudList, "99999999999999999999"},
                                         ListTyping{"UnknownParity", kParityList, "无"},
                                         ListTyping{"NegativeParity", kParityList, "-1"}),
                         orvell::test::caseName<ListTyping>);

// The measurement page's slave list takes a choice from its entries only:
// typed text changes neither the monitored instrument nor the target.
TEST_F(OperatorInput, TypingInTheSlaveListChangesNothing) {
    ASSERT_TRUE(tool.findThenAbort(1));
    orvell::OperatingState& state = tool.window().state();
    const std::uint8_t target = state.targetAddress.load();
    const QString targetText = com().addressList().currentText();
    QLineEdit& slaveEdit = *tool.window().pageConfig().slaveList().lineEdit();
    tool.selectPage("测量参数");
    for (const char* text : {"", "abc", "-1", "0", "248", "9", "99999999999999999999"}) {
        SCOPED_TRACE(text);
        tool.retype(slaveEdit, text);
        EXPECT_EQ(state.targetAddress.load(), target);
        EXPECT_EQ(state.busPollIndex.load(), 0);
        EXPECT_EQ(com().addressList().currentText(), targetText);
    }
    EXPECT_THAT(tool.boxes(), IsEmpty());
}

// Text typed into the main window's port list names no probed port: the
// click closes the open port, says the open failed, and nothing is sent.
class PortListTyping : public OperatorInput, public testing::WithParamInterface<const char*> {};

TEST_P(PortListTyping, OpensNothing) {
    ComboBox& portList = dialogControl<ComboBox>(tool.window(), res::main_window::kPortList);
    tool.retype(*portList.lineEdit(), GetParam());
    tool.click(tool.window(), res::main_window::kOpenButton);
    EXPECT_THAT(tool.boxes(), ElementsAre(Box{&tool.window(), "串口打开失败！", "RS485智能仪表"}));

    tool.click(com(), kReadButton);
    serveFor(std::chrono::milliseconds(500));
    EXPECT_THAT(tool.requests(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Open, PortListTyping,
                         testing::Values("", "abc", "-1", "COM99", "99999999999999999999"));

}  // namespace
}  // namespace e2e
