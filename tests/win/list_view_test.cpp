/*
 * Checks a table whose columns are set up first, after which rows are inserted and cells written
 * by row and column. The fixture gives each test a fresh list with three columns and no rows, and
 * the cells are expected to take their alignment from those columns.
 */
#include "win/list_view.h"

#include <gtest/gtest.h>

#include <QHeaderView>

namespace {

class ListViewTest : public ::testing::Test {
  protected:
    ListViewTest() {
        // insertItem puts its text in column 0, which has zero width here, so the columns with a
        // width start at 1.
        list.insertReportColumn(0, "", 0, Qt::AlignCenter);
        list.insertReportColumn(1, "位号", 70, Qt::AlignCenter);
        list.insertReportColumn(2, "压力", 147, Qt::AlignLeft);
    }
    ListView list;
};

TEST_F(ListViewTest, ColumnsHaveHeaderWidthAndAlignment) {
    ASSERT_EQ(list.columnCount(), 3);
    EXPECT_EQ(list.horizontalHeaderItem(1)->text(), "位号");
    EXPECT_EQ(list.columnWidth(0), 0);
    EXPECT_EQ(list.columnWidth(1), 70);
    EXPECT_EQ(list.columnWidth(2), 147);
    EXPECT_EQ(list.horizontalHeaderItem(1)->textAlignment(), int(Qt::AlignCenter));
}

TEST_F(ListViewTest, CellsTakeTheirColumnsAlignment) {
    list.insertItem(0, "");
    list.setItemText(0, 1, "17");
    list.setItemText(0, 2, "1.250");
    EXPECT_EQ(list.item(0, 1)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(list.item(0, 2)->textAlignment(), int(Qt::AlignLeft));
}

TEST_F(ListViewTest, RowsAreInsertedDeletedAndWritten) {
    list.insertItem(0, "a");
    list.insertItem(1, "c");
    // Inserting at an occupied row pushes that row down: "c" moves from 1 to 2.
    list.insertItem(1, "b");
    list.insertItem(99, "d");  // past the end: appended
    ASSERT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.itemText(0, 0), "a");
    EXPECT_EQ(list.itemText(1, 0), "b");
    EXPECT_EQ(list.itemText(2, 0), "c");
    EXPECT_EQ(list.itemText(3, 0), "d");
    // A cell that was never written reads as empty text.
    EXPECT_EQ(list.itemText(1, 2), "");

    list.setItemText(2, 2, "3.500");
    EXPECT_EQ(list.itemText(2, 2), "3.500");

    list.deleteAllItems();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.columnCount(), 3);
}

// The list has only the rows and columns made for it.
TEST_F(ListViewTest, TextForACellOutsideTheTableIsDropped) {
    list.insertItem(0, "");
    // With one row and three columns, only row 0 and columns 0 to 2 exist; each call misses by
    // one.
    list.setItemText(1, 1, "x");
    list.setItemText(0, 3, "x");
    list.setItemText(-1, 1, "x");
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.columnCount(), 3);
}

TEST_F(ListViewTest, RowsKeepTheirHeightAndTheHeaderTakesTheListsFont) {
    // Height and font are set while the list is empty, so rows inserted later must still come out
    // 39 high despite the 30 pixel font.
    list.setUniformRowHeight(39);
    QFont big = list.font();
    big.setPixelSize(30);
    list.setFont(big);
    list.insertItem(0, "");
    list.insertItem(1, "");
    EXPECT_EQ(list.rowHeight(0), 39);
    EXPECT_EQ(list.rowHeight(1), 39);
    EXPECT_EQ(list.horizontalHeader()->font().pixelSize(), 30);
}

TEST_F(ListViewTest, IsReadOnlyWithoutRowHeader) {
    EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);
    // isHidden tells an explicit hide; isVisible would be false anyway, as the list is never
    // shown.
    EXPECT_TRUE(list.verticalHeader()->isHidden());
}

}  // namespace
