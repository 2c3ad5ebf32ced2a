// Page navigation: which pages a tree selection shows, what it does to the
// operating state, and the rebuild of the bus acquisition table.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include <QFile>
#include <QTreeWidget>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "win/list_view.h"

namespace {

constexpr std::uint8_t kPollIndexBefore = 5;
constexpr std::size_t kUnreadBefore = 3;

void selectItem(COrvellModbusConfigDlg& dlg, const char* text) {
    const QList<QTreeWidgetItem*> items = dlg.functionTree().findItems(
        QString::fromUtf8(text), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1) << text;
    dlg.functionTree().setCurrentItem(items.front());
}

// Bytes waiting in the receive buffer and a bus poll index, which navigation
// either keeps or resets. The bytes begin a reply from the target, address 1,
// whose remaining bytes are still to come.
void markState(orvell::OperatingState& state) {
    state.busPollIndex.store(kPollIndexBefore);
    const std::array<std::uint8_t, kUnreadBefore> bytes{0x01, 0x03, 0x06};
    state.receive.appendAndTest(bytes.data(), bytes.size(), state.filterInputs(), {});
    ASSERT_EQ(state.receive.unreadCount(), kUnreadBefore);
}

class PageNavigationTest : public ::testing::Test {
  protected:
    void select(const char* text) { selectItem(dlg, text); }

    void setFound(const std::vector<std::uint8_t>& addresses) {
        for (std::size_t k = 0; k < addresses.size(); ++k) {
            dlg.state().found[k].store(addresses[k]);
        }
        dlg.state().foundCount.store(static_cast<std::uint8_t>(addresses.size()));
    }

    COrvellModbusConfigDlg dlg;
};

struct Step {
    const char* before;
    const char* selected;
    bool com;
    bool config;
    bool bus;
    std::uint32_t busPage;
    bool reset;  // receive buffer emptied and, on the bus page, poll index 0
};

TEST(PageNavigation, SelectionShowsItsPageAndSetsTheState) {
    const Step steps[] = {
        {"调试菜单", "通信设置", true, false, false, 0, true},
        {"调试菜单", "modbus设置", true, false, false, 0, true},
        {"调试菜单", "用户功能", false, true, false, 0, true},
        {"调试菜单", "测量参数", false, true, false, 0, true},
        {"调试菜单", "总线采集", false, false, true, 1, true},
        {"总线采集", "通信设置", true, false, false, 0, true},
        {"总线采集", "modbus设置", true, false, false, 0, true},
        {"总线采集", "测量参数", false, true, false, 0, true},
        {"测量参数", "总线采集", false, false, true, 1, true},
        {"modbus设置", "用户功能", false, true, false, 0, true},
        // The root shows the communication settings page and hides nothing.
        {"测量参数", "调试菜单", true, true, false, 0, false},
        {"总线采集", "调试菜单", true, false, true, 1, false},
        {"通信设置", "调试菜单", true, false, false, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.before) + " -> " + step.selected);
        COrvellModbusConfigDlg dlg;  // starts on the root item
        selectItem(dlg, step.before);
        markState(dlg.state());
        selectItem(dlg, step.selected);

        EXPECT_EQ(!dlg.pageCom().isHidden(), step.com);
        EXPECT_EQ(!dlg.pageConfig().isHidden(), step.config);
        EXPECT_EQ(!dlg.pageExConf().isHidden(), step.bus);
        EXPECT_EQ(dlg.state().busPage.load(), step.busPage);
        EXPECT_EQ(dlg.state().receive.unreadCount(), step.reset ? 0u : kUnreadBefore);
        EXPECT_EQ(dlg.state().busPollIndex.load(), step.bus && step.reset ? 0 : kPollIndexBefore);
    }
}

// Switching pages leaves the search, monitoring, the target and the found list alone.
TEST_F(PageNavigationTest, SwitchingTouchesNothingElse) {
    setFound({4, 9});
    dlg.state().monitoring.store(1);
    dlg.state().searchState.store(orvell::kSearchPaused);
    dlg.state().targetAddress.store(9);
    for (const char* item : {"总线采集", "测量参数", "通信设置", "调试菜单"}) {
        select(item);
    }
    EXPECT_EQ(dlg.state().monitoring.load(), 1);
    EXPECT_EQ(dlg.state().searchState.load(), orvell::kSearchPaused);
    EXPECT_EQ(dlg.state().targetAddress.load(), 9);
    EXPECT_EQ(dlg.state().foundCount.load(), 2);
    EXPECT_EQ(dlg.state().found[1].load(), 9);
}

struct Rebuild {
    const char* name;
    std::vector<std::uint8_t> found;
    int rows;
};

std::vector<std::uint8_t> addressesFrom(int first, int count) {
    std::vector<std::uint8_t> addresses;
    for (int a = first; a < first + count; ++a) {
        addresses.push_back(static_cast<std::uint8_t>(a));
    }
    return addresses;
}

// Every instrument found has its address cell, three a row, left to right;
// every other cell is empty. The table offers at least 8 rows.
TEST_F(PageNavigationTest, BusTableShowsEveryFoundAddress) {
    const Rebuild cases[] = {
        {"none", {}, 8},
        {"3 7 12 40", {3, 7, 12, 40}, 8},
        {"five", {17, 18, 19, 20, 21}, 8},
        {"24", addressesFrom(1, 24), 8},
        {"30", addressesFrom(101, 30), 10},
        {"247", addressesFrom(1, 247), 83},
    };
    for (const Rebuild& c : cases) {
        SCOPED_TRACE(c.name);
        select("通信设置");
        setFound(c.found);
        select("总线采集");

        const ListView& list = dlg.pageExConf().busList();
        ASSERT_EQ(list.rowCount(), c.rows);
        for (int row = 0; row < c.rows; ++row) {
            for (int column = 0; column < list.columnCount(); ++column) {
                const std::size_t k = static_cast<std::size_t>(row * 3 + (column - 1) / 2);
                const bool addressCell = column % 2 == 1 && k < c.found.size();
                EXPECT_EQ(list.itemText(row, column),
                          addressCell ? QString::number(c.found[k]) : QString())
                    << "row " << row << " column " << column;
            }
        }
    }
}

TEST_F(PageNavigationTest, FourInstrumentsFillRowZeroThenRowOne) {
    setFound({3, 7, 12, 40});
    select("总线采集");
    const ListView& list = dlg.pageExConf().busList();
    EXPECT_EQ(list.itemText(0, 1), "3");
    EXPECT_EQ(list.itemText(0, 3), "7");
    EXPECT_EQ(list.itemText(0, 5), "12");
    EXPECT_EQ(list.itemText(1, 1), "40");
    EXPECT_EQ(list.itemText(1, 3), "");
}

TEST_F(PageNavigationTest, ComingBackClearsTheValuesAndRestartsThePoll) {
    setFound({3, 7});
    select("总线采集");
    ListView& list = dlg.pageExConf().busList();
    list.setItemText(0, 2, "1.250");
    dlg.state().busPollIndex.store(1);

    select("测量参数");
    EXPECT_EQ(list.itemText(0, 2), "1.250");  // kept while away
    select("总线采集");
    EXPECT_EQ(list.itemText(0, 2), "");
    EXPECT_EQ(list.itemText(0, 1), "3");
    EXPECT_EQ(dlg.state().busPollIndex.load(), 0);
}

// The same item again is no selection change: nothing is rebuilt.
TEST_F(PageNavigationTest, ReselectingTheSameItemRebuildsNothing) {
    setFound({3});
    select("总线采集");
    dlg.pageExConf().busList().setItemText(0, 2, "2.000");
    select("总线采集");
    EXPECT_EQ(dlg.pageExConf().busList().itemText(0, 2), "2.000");
}

bool mapped(const char* library) {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// The trend page and its plotting library are loaded when the page is first
// shown, not before.
TEST_F(PageNavigationTest, TrendPageIsLoadedWhenFirstShown) {
    select("总线采集");
    EXPECT_EQ(dlg.pageTrend(), nullptr);
    EXPECT_FALSE(mapped("libQCustomPlot"));
    select("趋势记录");
    ASSERT_NE(dlg.pageTrend(), nullptr);
    EXPECT_TRUE(mapped("libQCustomPlot"));
}

// The trend page hides the three others and leaves the polls as they were, so
// that what it plots goes on being read; any other page hides it.
// No instrument is found, so that no poll empties the receive buffer meanwhile:
// what the buffer holds is what navigation left. The page is made first: under
// AddressSanitizer its first making took long enough that the buffer was seen
// emptied by then. (The polls going on while the page is shown:
// tests/e2e/trend_test.cpp.)
TEST_F(PageNavigationTest, TrendPageHidesTheOthersAndKeepsThePolls) {
    select("趋势记录");
    for (const char* before : {"总线采集", "测量参数", "通信设置"}) {
        SCOPED_TRACE(before);
        select(before);
        const std::uint32_t busPage = dlg.state().busPage.load();
        markState(dlg.state());
        select("趋势记录");
        ASSERT_NE(dlg.pageTrend(), nullptr);
        EXPECT_FALSE(dlg.pageTrend()->isHidden());
        EXPECT_TRUE(dlg.pageCom().isHidden());
        EXPECT_TRUE(dlg.pageConfig().isHidden());
        EXPECT_TRUE(dlg.pageExConf().isHidden());
        EXPECT_EQ(dlg.state().busPage.load(), busPage);
        EXPECT_EQ(dlg.state().receive.unreadCount(), kUnreadBefore);
        EXPECT_EQ(dlg.state().busPollIndex.load(), kPollIndexBefore);
        dlg.state().receive.reset();
    }
    for (const char* after : {"通信设置", "modbus设置", "测量参数", "用户功能", "总线采集"}) {
        SCOPED_TRACE(after);
        select("趋势记录");
        select(after);
        EXPECT_TRUE(dlg.pageTrend()->isHidden());
    }
}

}  // namespace
