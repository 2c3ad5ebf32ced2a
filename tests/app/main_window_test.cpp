// The main window as it stands after start-up.
#include "app/orvell_modbus_config_dlg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <QHeaderView>
#include <QStringList>
#include <QTreeWidget>

#include "pages/page_com.h"
#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"
#include "win/list_view.h"

namespace {

// Keeps the order of the list, so comparing the result checks both the texts and their order.
QStringList entriesOf(const ComboBox& list) {
    QStringList entries;
    for (int i = 0; i < list.count(); ++i) {
        entries << list.itemText(i);
    }
    return entries;
}

// Each test gets a freshly built window, which these tests inspect without showing it.
class MainWindowTest : public ::testing::Test {
  protected:
    COrvellModbusConfigDlg dlg;
};

TEST_F(MainWindowTest, ListsKeepTheirOrderAndStartOnTheirDefaults) {
    const QStringList rates{"1200", "2400", "4800", "9600", "19200", "57600", "115200"};
    const QStringList parities{"无校验", "奇校验", "偶校验"};
    struct Case {
        const char* name;
        const ComboBox& list;
        QStringList entries;
        int selected;
        QString shown;
    };
    // `selected` is an index into `entries`: 3 in the rates is "9600". The port list is expected
    // empty, so its selection is -1 and its text blank. The address and slave lists start with the
    // single entry "1", which agrees with the target address checked in
    // OperatingStateStartsAsDescribed.
    const Case cases[] = {
        {"baud rate 1011", dlg.baudList(), rates, 3, "9600"},
        {"parity 1010", dlg.parityList(), parities, 0, "无校验"},
        {"port 1006", dialogControl<ComboBox>(dlg, 1006), {}, -1, ""},
        {"instrument baud rate 1009", dlg.pageCom().baudList(), rates, 3, "9600"},
        {"instrument parity 1007", dlg.pageCom().parityList(), parities, 0, "无校验"},
        {"address 1004", dlg.pageCom().addressList(), {"1"}, 0, "1"},
        {"slave 1026", dlg.pageConfig().slaveList(), {"1"}, 0, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entriesOf(c.list), c.entries);
        EXPECT_EQ(c.list.getCurSel(), c.selected);
        EXPECT_EQ(c.list.currentText(), c.shown);
    }
}

TEST_F(MainWindowTest, TreeHoldsSevenItemsAllExpanded) {
    struct Item {
        const char* text;
        const char* parent;  // null: the root
    };
    // Listed in the order the iterator walks the tree, each parent before its children and a whole
    // branch before the next: "modbus设置" comes third, ahead of "用户功能". A new tree item has to be
    // entered here at that place.
    const Item expected[] = {
        {"调试菜单", nullptr},    {"通信设置", "调试菜单"}, {"modbus设置", "通信设置"},
        {"用户功能", "调试菜单"}, {"测量参数", "用户功能"}, {"总线采集", "用户功能"},
        {"趋势记录", "用户功能"},
    };
    QTreeWidget& tree = dlg.functionTree();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    std::size_t index = 0;
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it, ++index) {
        // Stops the test if the tree has more items than expected, before `expected` is read past
        // its end. Too few items are caught by the count after the loop.
        ASSERT_LT(index, std::size(expected));
        const QTreeWidgetItem& item = **it;
        EXPECT_EQ(item.text(0), expected[index].text);
        const QTreeWidgetItem* parent = item.parent();
        // The root has no parent, so both sides become an empty string there.
        EXPECT_EQ(parent != nullptr ? parent->text(0) : QString(),
                  expected[index].parent != nullptr ? expected[index].parent : QString());
        // Leaves have nothing to expand and are passed over.
        if (item.childCount() > 0) {
            EXPECT_TRUE(item.isExpanded()) << item.text(0).toStdString();
        }
    }
    EXPECT_EQ(index, std::size(expected));
    EXPECT_TRUE(tree.rootIsDecorated());
}

TEST_F(MainWindowTest, StartsOnTheCommunicationSettingsPageWithTheTreeFocused) {
    // The current item is the root of the tree, not the entry of the page that is showing.
    EXPECT_EQ(dlg.functionTree().currentItem(), dlg.functionTree().topLevelItem(0));
    EXPECT_EQ(dlg.focusWidget(), &dlg.functionTree());
    // isHidden() tells a page's own state. isVisible() would be false for every page as long as
    // the window itself is not shown.
    EXPECT_FALSE(dlg.pageCom().isHidden());
    EXPECT_TRUE(dlg.pageConfig().isHidden());
    EXPECT_TRUE(dlg.pageExConf().isHidden());
}

TEST_F(MainWindowTest, PagesLieAtTheTopLeftOfThePageArea) {
    QWidget& pageArea = dialogControl<QWidget>(dlg, 1002);
    for (QWidget* page :
         std::initializer_list<QWidget*>{&dlg.pageCom(), &dlg.pageConfig(), &dlg.pageExConf()}) {
        EXPECT_EQ(page->parentWidget(), &pageArea);
        // pos() is relative to the parent, so (0, 0) is the corner of the page area only together
        // with the parent check above.
        EXPECT_EQ(page->pos(), QPoint(0, 0));
    }
}

TEST_F(MainWindowTest, OperatingStateStartsAsDescribed) {
    const orvell::OperatingState& state = dlg.state();
    // A bare OperatingState starts with target address 0, so the 1 is put there while the window
    // is built.
    EXPECT_EQ(state.targetAddress.load(), 1);
    // The first slot already holds address 1 while the count is 0. Readers going by foundSoFar()
    // therefore see no found instrument yet.
    EXPECT_EQ(state.found[0].load(), 1);
    EXPECT_EQ(state.foundCount.load(), 0);
    EXPECT_EQ(state.searchState.load(), orvell::kSearchIdle);
    EXPECT_EQ(state.searchRunning.load(), 0u);
    EXPECT_EQ(state.monitoring.load(), 0);
    EXPECT_EQ(state.busPage.load(), 0u);
    EXPECT_EQ(state.busPollIndex.load(), 0);
}

TEST_F(MainWindowTest, CaptionHasTwelveBlanksAndTheWindowItsIcon) {
    EXPECT_EQ(dlg.windowTitle(), QString("压力变送器Modbus调试软件") + QString(12, ' ') +
                                     "——质量就是生命，稳定压倒一切！");
    EXPECT_FALSE(dlg.windowIcon().isNull());
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
}

// The banner and the icon are decoded by the time the window is made, by Qt's
// own readers alone: no image format plugin was loaded to ask first, and the
// window's icon is no larger than a taskbar shows it.
TEST_F(MainWindowTest, ItsPicturesAreReadWithoutImagePlugins) {
    // Linux lists here every file mapped into the process, shared libraries and plugins included.
    // The list covers the whole process, so a plugin loaded by an earlier test in the same run
    // would show up too.
    std::ifstream maps("/proc/self/maps");
    const std::string mapped{std::istreambuf_iterator<char>(maps), {}};
    // Proves that the list was read and does name Qt's libraries. Without it, the check for
    // plugins below would pass on an empty string.
    ASSERT_NE(mapped.find("libQt6Gui"), std::string::npos);
    EXPECT_EQ(mapped.find("/imageformats/"), std::string::npos);
    EXPECT_EQ(dlg.windowIcon().availableSizes(), QList<QSize>{QSize(48, 48)});
}

TEST_F(MainWindowTest, BusListIsSetUpWithSevenCentredColumnsAndTallRows) {
    const ListView& list = dlg.pageExConf().busList();
    const QStringList headers{"", "位号", "压力", "位号", "压力", "位号", "压力"};
    // The first column has no width and no header. After it come three pairs of 70 and 147 pixels,
    // 651 in all.
    const int widths[] = {0, 70, 147, 70, 147, 70, 147};
    ASSERT_EQ(list.columnCount(), 7);
    for (int column = 0; column < 7; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(list.horizontalHeaderItem(column)->text(), headers[column]);
        EXPECT_EQ(list.columnWidth(column), widths[column]);
        EXPECT_EQ(list.horizontalHeaderItem(column)->textAlignment(), int(Qt::AlignCenter));
    }
    EXPECT_TRUE(list.showGrid());
    // The default height applies to rows added later, so it can be checked while the list is still
    // empty.
    EXPECT_EQ(list.verticalHeader()->defaultSectionSize(), 39);
    // Compared with the page's own font, not a fixed size, so the check holds whatever font the
    // page gets.
    EXPECT_EQ(list.font().pixelSize(), 2 * dlg.pageExConf().font().pixelSize());
    EXPECT_EQ(list.rowCount(), 0);  // rows come with the first visit of the page
}

}  // namespace
