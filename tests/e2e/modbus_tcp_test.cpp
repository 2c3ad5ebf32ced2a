// The window through a Modbus TCP gateway (the simulator's, on the loopback interface): the
// search finds exactly the transmitters on its line, the gateway's exception 0x0B for the
// others being absence; the bus table and the live value fill; the temperature query, which
// the gateway cannot pass, is never sent, and the monitor polls in its place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "res/resource.h"
#include "tests/e2e/tool_on_bus.h"
#include "win/combo_box.h"
#include "win/list_view.h"

namespace e2e {
namespace {

using testing::Each;
using testing::ElementsAre;

bool valueSentBy(const ToolOnBus& tool, std::uint8_t address, const QString& text) {
    const std::vector<float> values = tool.valuesSentBy(address);
    return std::any_of(values.begin(), values.end(),
                       [&](float value) { return shownValue(value) == text; });
}

// Transmitters 3 and 6 behind the gateway; 1, 2, 4 and 5 answered by the gateway alone.
class ThroughModbusTcp : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tool.openPort());
        ASSERT_TRUE(tool.findThenAbort(2));
    }

    ToolOnBus tool{{transmitterAt(3, 250.5F), transmitterAt(6, 17.25F)},
                   testWaits(),
                   BusSetup{.modbusTcp = true}};
};

TEST_F(ThroughModbusTcp, SearchFindsExactlyTheTransmittersOnTheGatewaysLine) {
    EXPECT_THAT(entries(tool.window().pageCom().addressList()), ElementsAre("3", "6"));
    // Each address before 6 but 3 was answered by the gateway itself.
    EXPECT_GE(tool.bus().gatewayTally().timedOut, 4U);
}

TEST_F(ThroughModbusTcp, BusTableShowsTheValuesOfBoth) {
    tool.selectPage("总线采集");
    ListView& table = tool.window().pageExConf().busList();
    EXPECT_EQ(table.itemText(0, 1), "3");
    EXPECT_EQ(table.itemText(0, 3), "6");
    ASSERT_TRUE(waitFor([&] {
        return valueSentBy(tool, 3, table.itemText(0, 2)) &&
               valueSentBy(tool, 6, table.itemText(0, 4));
    }));
}

TEST_F(ThroughModbusTcp, LiveValueIsShownAndEveryMonitorSendIsItsPoll) {
    tool.selectPage("测量参数");
    CPageConfig& config = tool.window().pageConfig();
    tool.choose(config.slaveList(), 1);
    ASSERT_EQ(tool.window().pageCom().addressList().currentText(), "6");
    const std::size_t chosen = tool.requests().size();
    tool.click(config, res::page_config::kStartButton);
    ASSERT_TRUE(waitFor([&] {
        return tool.requests().size() >= chosen + 4 &&
               valueSentBy(tool, 6, config.primaryValue().text());
    }));
    tool.click(config, res::page_config::kStopButton);
    const std::vector<Bytes> all = tool.requests();
    const std::vector<Bytes> sent(all.begin() + static_cast<std::ptrdiff_t>(chosen), all.end());
    EXPECT_THAT(sent, Each(primaryValueRead(6)));
    EXPECT_EQ(tool.bus().temperatureQueriesSeen(), 0U);
}

}  // namespace
}  // namespace e2e
