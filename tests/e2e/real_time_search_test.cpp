// A whole search with the shipped waits, on a bus with transmitters at 5 and
// 9: what the operator is shown, and on the line every address once, in
// order, one probe about every 300 ms. The timing bounds are loose enough for
// a loaded machine; they check the behaviour, not the speed. The test takes
// some 77 seconds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include <QPushButton>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "res/resource.h"
#include "tests/e2e/tool_on_bus.h"
#include "win/combo_box.h"

namespace e2e {
namespace {

using orvell::sim::Direction;
using testing::AllOf;
using testing::Each;
using testing::ElementsAre;
using testing::Ge;
using testing::Le;

// The probe of address 1 that the search button sends.
const Bytes kFirstProbe{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};

std::vector<std::int64_t> gapsBetweenRequests(const std::vector<orvell::sim::FrameRecord>& log) {
    std::vector<std::int64_t> gaps;
    std::int64_t previous = -1;
    for (const auto& record : log) {
        if (record.direction != Direction::Received) {
            continue;
        }
        if (previous >= 0) {
            gaps.push_back(record.timeMs - previous);
        }
        previous = record.timeMs;
    }
    return gaps;
}

TEST(RealTimeSearch, FindsTheTransmittersProbingEveryAddressOnceAbout300MsApart) {
    ToolOnBus tool({transmitterAt(5), transmitterAt(9)}, orvell::Timing{});
    ASSERT_TRUE(tool.openPort());
    COrvellModbusConfigDlg& window = tool.window();
    CPageCOM& com = window.pageCom();

    tool.click(com, res::page_com::kSearchButton);
    EXPECT_EQ(com.searchButton().text(), "暂停");
    ASSERT_TRUE(waitFor([&] { return !tool.boxes().empty(); }, std::chrono::minutes(5)));

    EXPECT_THAT(tool.boxes(),
                ElementsAre(Box{&window, "搜索到2个仪表，请查看下拉菜单。", kWorkerCaption}));
    EXPECT_EQ(com.searchButton().text(), "搜索");
    EXPECT_THAT(entries(com.addressList()), ElementsAre("5", "9"));
    EXPECT_THAT(entries(window.pageConfig().slaveList()), ElementsAre("5", "9"));
    // The last probe went out before the end; the bus may not have read it yet.
    ASSERT_TRUE(waitFor([&] { return tool.requests().size() >= 247; }));
    const std::vector<Bytes> requests = tool.requests();
    ASSERT_EQ(requests, probes(1, 247));
    EXPECT_EQ(requests.front(), kFirstProbe);

    // The bus stamps a request when it reads it, and a busy machine can leave
    // it unread for a while and then read two at once: single gaps may shrink
    // to nothing or stretch by as much (a machine with every core taken has
    // kept it waiting over 2 s), but their middle and their mean show the
    // 300 ms step, and no step may hang.
    const std::vector<std::int64_t> gaps = gapsBetweenRequests(tool.bus().frames());
    EXPECT_THAT(gaps, Each(Le(5000)));
    std::vector<std::int64_t> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const std::int64_t median = sorted[sorted.size() / 2];
    EXPECT_THAT(median, AllOf(Ge(280), Le(400)));
    const double mean =
        static_cast<double>(std::accumulate(gaps.begin(), gaps.end(), std::int64_t{0})) /
        static_cast<double>(gaps.size());
    EXPECT_GE(mean, 300.0);
    RecordProperty("median_probe_gap_ms", static_cast<int>(median));
    RecordProperty("mean_probe_gap_ms", static_cast<int>(mean));

    // No entry is selected and the target is still slave 1, which the list
    // shows: a read goes there, and to an entry once the operator picks one.
    EXPECT_EQ(com.addressList().getCurSel(), -1);
    EXPECT_EQ(window.state().targetAddress.load(), 1);
    EXPECT_EQ(com.addressList().currentText(), "1");
    tool.forgetBoxes();
    tool.click(com, res::page_com::kReadButton);
    ASSERT_TRUE(waitFor([&] { return tool.requests().size() == 248; }));
    EXPECT_EQ(tool.requests().back(), commParamsRead(1));
    tool.choose(com.addressList(), 1);
    tool.click(com, res::page_com::kReadButton);
    ASSERT_TRUE(waitFor([&] { return tool.requests().size() == 249; }));
    EXPECT_EQ(tool.requests().back(), commParamsRead(9));
    EXPECT_THAT(tool.boxes(), testing::IsEmpty());
}

}  // namespace
}  // namespace e2e
