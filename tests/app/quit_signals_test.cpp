// SIGTERM and SIGINT close the window the normal way, also while a message box
// is open on it; a second signal finds its former action again.
#include "app/quit_signals.h"

#include <gtest/gtest.h>

#include <csignal>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>

#include "app/orvell_modbus_config_app.h"
#include "app/orvell_modbus_config_dlg.h"
#include "win/message_box.h"

namespace {

void (*actionOf(int signal))(int) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

// Serves the UI thread until `done` or a generous limit.
template <class Done>
bool serveUntil(Done done) {
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST(QuitSignals, EachSignalQuitsOnceAndThenTakesItsFormerActionAgain) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        int quits = 0;
        {
            const QuitSignalWatcher watcher([&quits] { ++quits; });
            EXPECT_NE(actionOf(signal), SIG_DFL);
            ::raise(signal);
            EXPECT_TRUE(serveUntil([&quits] { return quits > 0; }));
            EXPECT_EQ(quits, 1);
            EXPECT_EQ(actionOf(signal), SIG_DFL);  // a second one would end the program at once
        }
        EXPECT_EQ(actionOf(signal), SIG_DFL);
    }
}

// A program started with SIGINT ignored (in the background of a shell script)
// keeps it ignored.
TEST(QuitSignals, AnIgnoredSignalStaysIgnored) {
    ::signal(SIGINT, SIG_IGN);
    {
        const QuitSignalWatcher watcher([] {});
        EXPECT_EQ(actionOf(SIGINT), SIG_IGN);
        EXPECT_NE(actionOf(SIGTERM), SIG_DFL);
    }
    EXPECT_EQ(actionOf(SIGINT), SIG_IGN);
    ::signal(SIGINT, SIG_DFL);
}

// The signal arrives while the operator has not answered a box: the box is
// ended, the window closes, and the application's run comes to its end.
TEST(QuitSignals, SigtermWhileABoxIsOpenEndsTheApplication) {
    bool boxShown = false;
    QTimer showBox;
    showBox.setSingleShot(true);
    showBox.setInterval(10);
    QObject::connect(&showBox, &QTimer::timeout, [&boxShown] {
        auto* dlg = dynamic_cast<COrvellModbusConfigDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        QTimer::singleShot(10, [&boxShown] {
            boxShown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
            ::raise(SIGTERM);
        });
        messageBox(dlg, QStringLiteral("正在搜索设备！"));
    });
    showBox.start();
    // Without the signal's work the window would stay: close it late, and fail.
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&rescued] {
        rescued = true;
        closeOpenMessageBoxes();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (dynamic_cast<COrvellModbusConfigDlg*>(window) != nullptr) {
                window->close();
            }
        }
    });
    rescue.start(30000);
    COrvellModbusConfigApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_FALSE(rescued);
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(actionOf(SIGTERM), SIG_DFL);
}

}  // namespace
