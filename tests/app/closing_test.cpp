// Enter, Esc and the close box end the program at once; Enter on a focused
// push button clicks it instead.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/orvell_modbus_config_app.h"
#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_com.h"
#include "res/resource.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"

namespace {

class ClosingTest : public ::testing::Test {
  protected:
    int endings() const { return static_cast<int>(finished.count()); }
    // Takes the record out of the spy, so endings() is one lower afterwards. The tests therefore
    // assert the count first, which also keeps takeFirst() from running on an empty list.
    int endedWith() { return finished.takeFirst().at(0).toInt(); }

    // The body runs after the members are built, so the spy is already listening when the window
    // appears.
    ClosingTest() {
        dlg.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }

    COrvellModbusConfigDlg dlg;
    // Must stay declared after `dlg`, whose signal it connects to while being built.
    QSignalSpy finished{&dlg, &QDialog::finished};
};

TEST_F(ClosingTest, EscEndsTheDialog) {
    QTest::keyClick(&dlg.functionTree(), Qt::Key_Escape);
    ASSERT_EQ(endings(), 1);
    EXPECT_EQ(endedWith(), QDialog::Rejected);
}

TEST_F(ClosingTest, EscOnAPageControlEndsTheDialog) {
    // The key goes to a control nested inside a page, so it has to find its way up to the dialog.
    auto& edit = dialogControl<QWidget>(dlg.pageCom(), res::page_com::kNewAddressEdit);
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_Escape);
    ASSERT_EQ(endings(), 1);
    EXPECT_EQ(endedWith(), QDialog::Rejected);
}

TEST_F(ClosingTest, EnterOnTheTreeEndsTheDialog) {
    dlg.functionTree().setFocus();
    QTest::keyClick(&dlg.functionTree(), Qt::Key_Return);
    ASSERT_EQ(endings(), 1);
    EXPECT_EQ(endedWith(), QDialog::Accepted);
}

// Qt gives the keypad's key a code of its own, Key_Enter, apart from Key_Return of the main
// keyboard.
TEST_F(ClosingTest, KeypadEnterEndsTheDialog) {
    dlg.functionTree().setFocus();
    QTest::keyClick(&dlg.functionTree(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(endings(), 1);
    EXPECT_EQ(endedWith(), QDialog::Accepted);
}

// Typed text is not added to the list; Enter goes on to end the dialog.
TEST_F(ClosingTest, EnterInAComboBoxAddsNothingAndEndsTheDialog) {
    ComboBox& baud = dlg.baudList();
    baud.setFocus();
    QTest::keyClicks(&baud, "38400");
    QTest::keyClick(&baud, Qt::Key_Return);
    EXPECT_EQ(baud.count(), 7);
    EXPECT_EQ(baud.findText("38400"), -1);
    // Only the end is compared, so text already in the field may stand before the typed digits.
    EXPECT_TRUE(baud.currentText().endsWith("38400"));  // the typing did arrive
    EXPECT_EQ(endings(), 1);
}

TEST_F(ClosingTest, EnterOnAFocusedPushButtonClicksIt) {
    auto& read = dialogControl<QPushButton>(dlg.pageCom(), res::page_com::kReadButton);
    QSignalSpy clicked(&read, &QPushButton::clicked);
    read.setFocus();
    QTest::keyClick(&read, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(endings(), 0);
}

// Closing a QDialog by its close box rejects it, hence the same result as Esc.
TEST_F(ClosingTest, CloseBoxEndsTheDialog) {
    EXPECT_TRUE(dlg.close());
    ASSERT_EQ(endings(), 1);
    EXPECT_EQ(endedWith(), QDialog::Rejected);
}

// The application runs its window modally and ends with it.
TEST(Application, InitInstanceReturnsFalseOnceTheWindowIsClosed) {
    // InitInstance() blocks while the window is open, so the key has to come from a timer running
    // in its event loop. The timer repeats because an early tick may find no modal window yet.
    QTimer pressEsc;
    pressEsc.setInterval(10);
    QObject::connect(&pressEsc, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    });
    pressEsc.start();
    COrvellModbusConfigApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
