// Closing the main window while the worker is busy: during a search, and
// while the worker waits on a message box of its own. The window ends, the
// worker stops, and nothing hangs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_com.h"
#include "res/resource.h"
#include "tests/e2e/tool_on_bus.h"

namespace e2e {
namespace {

using testing::IsEmpty;

TEST(Closing, DuringASearchEndsTheWindowAndTheProbing) {
    ToolOnBus tool({transmitterAt(5)});
    ASSERT_TRUE(tool.openPort());
    QSignalSpy finished(&tool.window(), &QDialog::finished);
    tool.click(tool.window().pageCom(), res::page_com::kSearchButton);
    ASSERT_TRUE(waitFor([&] { return tool.requests().size() >= 3; }));

    tool.window().close();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_FALSE(tool.window().isVisible());
    // The worker has stopped: once what was sent before has landed, no probe
    // follows.
    serveFor(3 * testWaits().searchStep);
    const std::size_t probed = tool.requests().size();
    serveFor(3 * testWaits().searchStep);
    EXPECT_EQ(tool.requests().size(), probed);
    EXPECT_THAT(tool.boxes(), IsEmpty());
    tool.destroyWindow();
}

// The worker shows its confirmation in a real modal box; the window is closed
// from a timer while that box is open.
TEST(Closing, WhileAWorkerBoxIsOpenEndsTheWindowAndTheBox) {
    ToolOnBus tool({transmitterAt(1)});
    ASSERT_TRUE(tool.openPort());
    COrvellModbusConfigDlg& window = tool.window();
    QSignalSpy finished(&window, &QDialog::finished);
    setMessageBoxFunction({});

    QString boxText;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            closer.stop();
            boxText = box->text();
            window.close();
        }
    });
    closer.start();
    tool.click(window.pageCom(), res::page_com::kWriteButton);

    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(boxText, "通信参数修改成功！");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(window.isVisible());
    tool.destroyWindow();
}

}  // namespace
}  // namespace e2e
