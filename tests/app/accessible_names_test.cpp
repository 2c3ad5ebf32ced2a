// Screen readers and desktop automation find every control of the real window
// by a name: its label's text where it shows none of its own.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "res/resource.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"
#include "win/group_box.h"

namespace {

using namespace res;

QAccessibleInterface& accessible(QWidget& widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    EXPECT_NE(accessible, nullptr);
    return *accessible;
}

// A button is named by its text, which Qt reads as it changes (the search
// button's turns to "暂停" and "继续"). Other controls carry their name; a
// combo box's accessible text on Linux is its value, its label a relation.
QString nameOf(QWidget& control) {
    if (qobject_cast<QAbstractButton*>(&control) != nullptr) {
        return accessible(control).text(QAccessible::Name);
    }
    return control.accessibleName();
}

// Labels name themselves by their text, group boxes by their titles (checked
// on their own below): not controls here.
bool isStaticText(const QWidget& widget) {
    const auto* label = qobject_cast<const QLabel*>(&widget);
    return (label != nullptr && label->pixmap().isNull()) ||
           qobject_cast<const GroupBox*>(&widget) != nullptr;
}

class AccessibleNamesTest : public ::testing::Test {
  protected:
    COrvellModbusConfigDlg dlg;
};

// The controls of the templates, and whatever else inside the window the
// Tab key reaches (the edit fields of the combo boxes).
TEST_F(AccessibleNamesTest, EveryControlOfTheWindowAndItsPagesHasAName) {
    const QList<const QWidget*> dialogs{&dlg, &dlg.pageCom(), &dlg.pageConfig(), &dlg.pageExConf()};
    int checked = 0;
    for (QWidget* widget : dlg.findChildren<QWidget*>()) {
        if (widget->window() != &dlg || isStaticText(*widget)) {
            continue;  // drop-down lists are windows of their own, their items named by their text
        }
        const bool templateControl = dialogs.contains(widget->parentWidget());
        const bool reachedByTab = (widget->focusPolicy() & Qt::TabFocus) != 0;
        if (!templateControl && !reachedByTab) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << widget->metaObject()->className() << " "
                                        << widget->objectName().toStdString() << " in "
                                        << widget->parentWidget()->metaObject()->className());
        EXPECT_FALSE(nameOf(*widget).isEmpty());
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(AccessibleNamesTest, ControlsAreNamedByTheirLabelsOrWhatTheyAre) {
    struct Case {
        QWidget& control;
        const char* name;
    };
    const Case cases[] = {
        {dialogControl<QWidget>(dlg, main_window::kFunctionTree), "功能菜单"},
        {dialogControl<QWidget>(dlg, main_window::kPageArea), "功能页面"},
        {dialogControl<QWidget>(dlg, main_window::kPortList), "端口号"},
        {dlg.baudList(), "波特率"},
        {*dlg.baudList().lineEdit(), "波特率"},
        {dlg.parityList(), "校验位"},
        {dialogControl<QWidget>(dlg, main_window::kOpenButton), "打开"},
        {dlg.pageCom().addressList(), "当前modbus地址"},
        {dialogControl<QWidget>(dlg.pageCom(), page_com::kNewAddressEdit), "修改为"},
        {dlg.pageCom().searchProgress(), "搜索进度"},
        {dlg.pageConfig().slaveList(), "从站地址"},  // the label's closing colon is not read
        {dialogControl<QWidget>(dlg.pageConfig(), page_config::kPrimaryValueEdit), "主变量值"},
        {dialogControl<QWidget>(dlg.pageExConf(), page_ex_conf::kBusList), "总线采集"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameOf(c.control), QString::fromUtf8(c.name));
    }
}

// A screen reader announces each group box of the window and its pages as a
// group, by its title.
TEST_F(AccessibleNamesTest, GroupsAreAnnouncedByTheirTitles) {
    QStringList announced;
    for (GroupBox* group : dlg.findChildren<GroupBox*>()) {
        SCOPED_TRACE(group->title().toStdString());
        QAccessibleInterface& presented = accessible(*group);
        EXPECT_EQ(presented.role(), QAccessible::Grouping);
        EXPECT_EQ(presented.text(QAccessible::Name), group->title());
        announced << presented.text(QAccessible::Name);
    }
    for (const char* title : {"启动设置", "modbus通信参数", "modbus地址设置", "状态监控"}) {
        EXPECT_TRUE(announced.contains(QString::fromUtf8(title))) << title;
    }
}

// Assistive tools see which text labels a control.
TEST_F(AccessibleNamesTest, ALabelIsTheLabelOfItsControl) {
    const auto labels = accessible(dlg.pageConfig().slaveList()).relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->text(QAccessible::Name), "从站地址：");
}

TEST_F(AccessibleNamesTest, AButtonIsNamedByTheTextItShowsNow) {
    QPushButton& search = dlg.pageCom().searchButton();
    EXPECT_EQ(nameOf(search), "搜索");
    search.setText("暂停");
    EXPECT_EQ(nameOf(search), "暂停");
}

}  // namespace
