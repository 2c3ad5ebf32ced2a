// The bus address search as the operator runs it on the communication
// settings page, against a simulated bus. A whole search that finds
// instruments is run with the shipped waits in real_time_search_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include <QProgressBar>
#include <QPushButton>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "res/resource.h"
#include "tests/e2e/tool_on_bus.h"
#include "win/combo_box.h"

namespace e2e {
namespace {

using res::page_com::kAbortButton;
using res::page_com::kReadButton;
using res::page_com::kSearchButton;
using testing::ElementsAre;
using testing::IsEmpty;

// Read of the parity, address and baud registers of slave 1, the target
// after start-up.
const Bytes kReadOf1{0x01, 0x03, 0x00, 0x02, 0x00, 0x03, 0xA4, 0x0B};

Box searchResult(const COrvellModbusConfigDlg& window, int count) {
    return {&window, QString("搜索到%1个仪表，请查看下拉菜单。").arg(count), kWorkerCaption};
}

class Search : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(tool.openPort()); }

    CPageCOM& com() const { return tool.window().pageCom(); }
    ComboBox& slaveList() const { return tool.window().pageConfig().slaveList(); }
    QString searchText() const { return com().searchButton().text(); }
    bool found(int count) const { return com().addressList().count() == count; }
    int lastProbed() const { return tool.requests().back()[0]; }

    // Reads slave 1, the target, which the address list shows although the
    // search emptied it, and returns what the bus received before that request.
    std::vector<Bytes> sentBeforeARead() {
        EXPECT_EQ(com().addressList().currentText(), "1");
        tool.click(com(), kReadButton);
        const std::optional<std::vector<Bytes>> before = tool.requestsBefore(kReadOf1);
        EXPECT_TRUE(before);
        return before.value_or(std::vector<Bytes>{});
    }

    // The worker's idle passes set the progress bar back to 0; a step under
    // way at an abort has sent its probe by then.
    bool idle() const {
        return waitFor([&] { return com().searchProgress().value() == 0; });
    }

    ToolOnBus tool{{transmitterAt(5), transmitterAt(9)}};
};

// While paused nothing is probed and requests pass the busy guard; resuming
// goes on with the address that was pending, and nothing is probed twice.
TEST_F(Search, PausesAndResumesWhereItStopped) {
    tool.click(com(), kSearchButton);
    EXPECT_EQ(searchText(), "暂停");
    ASSERT_TRUE(waitFor([&] { return tool.requests().size() >= 2; }));
    tool.click(com(), kSearchButton);
    EXPECT_EQ(searchText(), "继续");
    const std::size_t probedAtPause = tool.requests().size();
    // A transmitter probed just before or during the pause would answer into
    // the pause and be lost to the search; 5 is still to come.
    ASSERT_LE(probedAtPause, 3U) << "the pause came too late";

    serveFor(4 * testWaits().searchStep);
    // A step under way at the pause still sends its probe.
    const std::vector<Bytes> beforeRead = sentBeforeARead();
    const int probed = static_cast<int>(beforeRead.size());
    EXPECT_LE(probed, probedAtPause + 1);
    EXPECT_EQ(beforeRead, probes(1, probed));

    tool.click(com(), kSearchButton);
    EXPECT_EQ(searchText(), "暂停");
    ASSERT_TRUE(waitFor([&] { return found(2); }));
    tool.click(com(), kAbortButton);
    ASSERT_TRUE(idle());

    EXPECT_THAT(tool.boxes(), ElementsAre(searchResult(tool.window(), 2)));
    EXPECT_THAT(entries(com().addressList()), ElementsAre("5", "9"));
    std::vector<Bytes> expected = probes(1, probed);
    expected.push_back(kReadOf1);
    const std::vector<Bytes> rest = probes(probed + 1, lastProbed());
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(tool.requests(), expected);
}

TEST_F(Search, AbortReportsTheCountFoundSoFarAndStopsProbing) {
    tool.click(com(), kSearchButton);
    ASSERT_TRUE(waitFor([&] { return found(1); }));
    tool.click(com(), kAbortButton);

    EXPECT_THAT(tool.boxes(), ElementsAre(searchResult(tool.window(), 1)));
    EXPECT_EQ(searchText(), "搜索");
    EXPECT_THAT(entries(com().addressList()), ElementsAre("5"));
    EXPECT_THAT(entries(slaveList()), ElementsAre("5"));

    ASSERT_TRUE(idle());
    const std::vector<Bytes> beforeRead = sentBeforeARead();
    EXPECT_EQ(beforeRead, probes(1, static_cast<int>(beforeRead.size())));
    serveFor(4 * testWaits().searchStep);
    EXPECT_EQ(tool.requests().back(), kReadOf1) << "probed after the abort";

    // Idle, the abort button does nothing.
    tool.click(com(), kAbortButton);
    EXPECT_EQ(tool.boxes().size(), 1U);
}

// A new search right after an abort, while the worker is still inside the
// aborted search's step, probes from the first address again.
TEST_F(Search, BegunAgainAtOnceAfterAnAbortStartsOverFromTheFirstAddress) {
    tool.click(com(), kSearchButton);
    ASSERT_TRUE(waitFor([&] { return found(1); }));
    tool.click(com(), kAbortButton);
    const std::size_t before = tool.requests().size();
    tool.click(com(), kSearchButton);

    ASSERT_TRUE(waitFor([&] { return found(2); }));
    tool.click(com(), kAbortButton);
    EXPECT_THAT(entries(com().addressList()), ElementsAre("5", "9"));
    const std::vector<Bytes> sent = tool.requests();
    // The old step may still have sent its probe before it saw the new search.
    std::vector<Bytes> again(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end());
    if (again.size() > 1 && again[1] == primaryValueRead(1)) {
        again.erase(again.begin());
    }
    EXPECT_EQ(std::vector<Bytes>(again.begin(), again.begin() + 9), probes(1, 9));
}

TEST_F(Search, FindsNothingOnceTheBusFallsSilentAfterAnEarlierSearchFoundSome) {
    ASSERT_TRUE(tool.findThenAbort(2));
    tool.bus().setFaults(5, {.silent = true});
    tool.bus().setFaults(9, {.silent = true});

    const std::size_t before = tool.requests().size();
    tool.click(com(), kSearchButton);
    EXPECT_EQ(com().addressList().count(), 0);
    EXPECT_EQ(slaveList().count(), 0);
    // Past both addresses.
    ASSERT_TRUE(waitFor([&] { return tool.requests().size() >= before + 10; }));
    tool.click(com(), kAbortButton);

    EXPECT_THAT(tool.boxes(), ElementsAre(searchResult(tool.window(), 0)));
    EXPECT_EQ(com().addressList().count(), 0);
    EXPECT_EQ(slaveList().count(), 0);
}

// Nothing answers, so a short step costs nothing. The address list shows the
// target, 1, before the search and after it, and "读取" goes there. The bar
// shows 100 until the closing box is closed, then 0.
TEST(SilentBus, SearchRunsToItsEndAndFindsNothing) {
    orvell::Timing timing = testWaits();
    timing.searchStep = std::chrono::milliseconds(20);
    Transmitter silent = transmitterAt(5);
    silent.faults.silent = true;
    ToolOnBus tool({silent}, timing);
    ASSERT_TRUE(tool.openPort());
    COrvellModbusConfigDlg& window = tool.window();
    CPageCOM& com = window.pageCom();
    EXPECT_EQ(com.addressList().currentText(), "1");
    tool.click(com, kReadButton);
    ASSERT_TRUE(tool.requestsBefore(kReadOf1));

    // Each value the bar takes, with the number of boxes shown by then.
    std::vector<std::pair<int, std::size_t>> bar;
    QObject context;
    QObject::connect(&com.searchProgress(), &QProgressBar::valueChanged, &context,
                     [&](int value) { bar.emplace_back(value, tool.boxes().size()); });
    tool.click(com, kSearchButton);
    EXPECT_EQ(com.addressList().count(), 0);
    EXPECT_EQ(com.addressList().currentText(), "1");
    EXPECT_EQ(window.pageConfig().slaveList().count(), 0);
    ASSERT_TRUE(waitFor([&] { return !tool.boxes().empty(); }, kSearchPatience));

    EXPECT_THAT(tool.boxes(), ElementsAre(searchResult(window, 0)));
    // A recorded box is closed as soon as it is shown.
    ASSERT_TRUE(waitFor([&] { return com.searchProgress().value() == 0; }));
    ASSERT_GE(bar.size(), 2U);
    EXPECT_THAT(std::vector(bar.end() - 2, bar.end()),
                ElementsAre(std::pair(100, std::size_t{0}), std::pair(0, std::size_t{1})));
    tool.forgetBoxes();
    EXPECT_EQ(com.searchButton().text(), "搜索");
    EXPECT_EQ(com.addressList().count(), 0);
    EXPECT_EQ(window.pageConfig().slaveList().count(), 0);
    EXPECT_EQ(com.addressList().currentText(), "1");
    tool.click(com, kReadButton);
    EXPECT_THAT(tool.boxes(), IsEmpty());
    std::vector<Bytes> expected{kReadOf1};
    const std::vector<Bytes> searched = probes(1, 247);
    expected.insert(expected.end(), searched.begin(), searched.end());
    expected.push_back(kReadOf1);
    // The read goes out behind the last probe; the bus may not have read either yet.
    ASSERT_TRUE(waitFor([&] { return tool.requests().size() >= expected.size(); }));
    EXPECT_EQ(tool.requests(), expected);
}

// A new search begun in the very moment the last one ends, while the worker
// is ending it, is a whole search of its own: the old one's end neither turns
// off its busy guard nor resets its button, and it closes with its own count.
TEST(SearchAtTheEnd, BegunAsTheLastOneEndsRunsAsAWholeSearch) {
    orvell::Timing timing = testWaits();
    timing.searchStep = std::chrono::milliseconds(60);
    ToolOnBus tool({transmitterAt(3)}, timing);
    ASSERT_TRUE(tool.openPort());
    COrvellModbusConfigDlg& window = tool.window();
    CPageCOM& com = window.pageCom();

    // The bar reaches 100 % with the step of address 246, and the last step
    // sets it to 100 % again before the worker ends the search. Set back a
    // little in between, the bar tells that last setting as a change: the
    // operator aborts and searches again right then, behind the worker's call
    // that set it and ahead of its next, which ends the search.
    int countAtAbort = -1;
    bool lastStep = false;
    QObject context;
    QObject::connect(&com.searchProgress(), &QProgressBar::valueChanged, &context, [&](int value) {
        if (value != 100) {
            return;
        }
        if (!lastStep) {
            lastStep = true;
            com.searchProgress().setValue(99);
            return;
        }
        if (countAtAbort < 0) {
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    countAtAbort = com.addressList().count();
                    tool.click(com, kAbortButton);
                    tool.click(com, kSearchButton);
                },
                Qt::QueuedConnection);
        }
    });
    tool.click(com, kSearchButton);
    ASSERT_TRUE(waitFor([&] { return countAtAbort >= 0; }, kSearchPatience));
    serveFor(4 * timing.searchStep);

    EXPECT_THAT(tool.boxes(), ElementsAre(searchResult(window, countAtAbort)));
    tool.forgetBoxes();
    EXPECT_EQ(com.searchButton().text(), "暂停");
    EXPECT_EQ(window.state().searchRunning.load(), 1U);
    tool.click(com, kReadButton);
    EXPECT_THAT(tool.boxes(), ElementsAre(Box{&com, "正在搜索设备！", kAppTitle}));
    tool.forgetBoxes();

    ASSERT_TRUE(waitFor([&] { return com.addressList().count() == 1; }));
    tool.click(com, kAbortButton);
    EXPECT_THAT(tool.boxes(), ElementsAre(searchResult(window, 1)));
    EXPECT_THAT(entries(com.addressList()), ElementsAre("3"));
}

// An answer to the last probe before a pause is taken out by the dispatcher,
// not by the search: it is not from the target and is not recorded.
TEST(SearchPause, AnswerToTheLastProbeIsJudgedAsAReplyFromAnotherAddress) {
    orvell::Timing timing = testWaits();
    // A long rest after each search step leaves time to pause between the probe of 2
    // and the step that would examine its answer.
    timing.searchRest = std::chrono::milliseconds(1500);
    ToolOnBus tool({transmitterAt(2)}, timing);
    ASSERT_TRUE(tool.openPort());
    COrvellModbusConfigDlg& window = tool.window();
    CPageCOM& com = window.pageCom();

    tool.click(com, kSearchButton);
    // The answer has arrived and been marked complete while the search ran.
    ASSERT_TRUE(waitFor(
        [&] { return !tool.valuesSentBy(2).empty() && window.state().receive.replyReady(); }));
    tool.click(com, kSearchButton);
    ASSERT_TRUE(waitFor([&] { return !tool.boxes().empty(); }));
    tool.click(com, kAbortButton);

    EXPECT_THAT(tool.boxes(), ElementsAre(Box{&window, "响应地址非目标地址！", kWorkerCaption},
                                          searchResult(window, 0)));
    EXPECT_EQ(com.addressList().count(), 0);
}

}  // namespace
}  // namespace e2e
